; trap_probe.nsi: what ${OstrellCompatibilityCheckWhy} gives at run time for the module packed,
; written to /RESULT=FILE as three lines:
;   result=1|0|error
;   flags=N
;   reason=TEXT   (empty when the module answered)
;
;   makensis -DOSTRELL_INCLUDE=path/to/OstrellCompatibility.nsh -DOSTRELL_DLL=some.dll
;            -DOSTRELL_OUTFILE=probe.exe [-DOSTRELL_UNICODE | -DOSTRELL_AMD64]
;            [-DOSTRELL_NO_MODULE_CHECK] trap_probe.nsi
;   probe.exe /S /RESULT=FILE
!ifdef OSTRELL_AMD64
    Target amd64-unicode
!else ifdef OSTRELL_UNICODE
    Unicode true
!else
    Unicode false
!endif
!ifndef OSTRELL_INCLUDE | OSTRELL_DLL | OSTRELL_OUTFILE
    !error "see the usage at the top of trap_probe.nsi"
!endif
!include "${OSTRELL_INCLUDE}"
!include FileFunc.nsh

Name "Ostrell trap probe"
OutFile "${OSTRELL_OUTFILE}"
RequestExecutionLevel user
SilentInstall silent

Var Result
Var Flags
Var Reason

Section
    ${OstrellCompatibilityCheckWhy} "${OSTRELL_DLL}" $Result $Flags $Reason
    ${GetParameters} $0
    ${GetOptions} $0 "/RESULT=" $1
    FileOpen $2 $1 w
    FileWrite $2 "result=$Result$\r$\nflags=$Flags$\r$\nreason=$Reason$\r$\n"
    FileClose $2
SectionEnd
