; ostrell-example.nsi - an installer that asks ostrellapi.dll before it installs anything, and
; follows the SDK's policy: it refuses a Windows that is too old, warns about a Firefox older than
; 1.5 and goes on (or refuses, built with -DOSTRELL_REFUSE_OLD_FIREFOX), and leaves out only the
; extension's section when the extension is already installed.
;
;   makensis -DOSTRELL_DLL=path/to/bin/ostrellapi.dll [-DOSTRELL_UNICODE | -DOSTRELL_AMD64]
;            [-DOSTRELL_REFUSE_OLD_FIREFOX] [-DOSTRELL_OUTFILE=path/to/setup.exe]
;            ostrell-example.nsi
;
; From the SDK's examples/nsis folder, in a Linux shell and in cmd alike (forward slashes):
;   makensis -DOSTRELL_DLL=../../bin/ostrellapi.dll ostrell-example.nsi
;
; -DOSTRELL_AMD64 makes a 64-bit installer (Target amd64-unicode), which packs the SDK's
; bin\x64\ostrellapi.dll beside the bin\ostrellapi.dll given.
;
; Run it as any NSIS installer; /S runs it silently (every message box takes its /SD answer) and
; /D=FOLDER, last on the command line, sets the install folder. /RESULT=FILE names the file that
; receives what it found and decided, one "key=value" a line (default:
; $TEMP\ostrell-example-setup.log):
;   return=1            the value OstrellCompatibilityCheck returned ("error": not called)
;   flags=0x11          the flag word
;   pluginsdir=...      the folder the module was extracted to and called from
;   decision=...        in the order taken: check-failed, refused-unsupported, warned-too-old,
;                       refused-too-old, left-out-extension, installed
;   reason=...          after check-failed: why the module could not be asked ("ostrellapi.dll
;                       is not a module for this installer's architecture (it is the 64-bit
;                       one): ...")
; A module that could not be asked ("check-failed") refuses nothing: the installer goes on.
; Exit status: 0 once installed; 2 when the installer refused to go on.

!ifdef OSTRELL_AMD64
    Target amd64-unicode
!else ifdef OSTRELL_UNICODE
    Unicode true
!else
    Unicode false
!endif

!ifndef OSTRELL_DLL
    !error "give the module to pack: makensis -DOSTRELL_DLL=path/to/ostrellapi.dll ..."
!endif
!ifndef OSTRELL_OUTFILE
    !define OSTRELL_OUTFILE "ostrell-example-setup.exe"
!endif

!addincludedir "${__FILEDIR__}\..\..\nsis"
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include OstrellCompatibility.nsh

Name "Ostrell Example"
OutFile "${OSTRELL_OUTFILE}"
InstallDir "$PROGRAMFILES\Ostrell Example"
RequestExecutionLevel admin
ShowInstDetails show

Page components
Page directory
Page instfiles

Var ResultFile
Var CheckResult
Var CheckFlags
Var CheckReason

; Appends the line on top of the stack to the result file. A result file that can't be written
; doesn't stop the installer: it is for whoever runs it, not for the installation.
Function LogLine
    Exch $0
    Push $1
    ClearErrors
    FileOpen $1 $ResultFile a
    ${IfNot} ${Errors}
        FileSeek $1 0 END
        FileWrite $1 "$0$\r$\n"
        FileClose $1
    ${EndIf}
    Pop $1
    Pop $0
FunctionEnd

!macro LogLine _TEXT
    Push `${_TEXT}`
    Call LogLine
!macroend
!define LogLine `!insertmacro LogLine`

Section "Ostrell Example" SectionMain
    SectionIn RO
    SetOutPath $INSTDIR
    File "${__FILEDIR__}\ostrell-readme.txt"
SectionEnd

; Stands for the Firefox extension.
Section "Ostrell extension" SectionExtension
    SetOutPath $INSTDIR
    File "${__FILEDIR__}\ostrell-extension.txt"
SectionEnd

Section "-Record"
    ${LogLine} "decision=installed"
SectionEnd

; After the sections: it names the extension's one.
Function .onInit
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/RESULT=" $ResultFile
    ${If} ${Errors}
    ${OrIf} $ResultFile == ""
        StrCpy $ResultFile "$TEMP\ostrell-example-setup.log"
    ${EndIf}
    Delete $ResultFile

    ; A module that can't be asked proves nothing about the machine: say so, and go on as on a
    ; machine with nothing to say.
    ${OstrellCompatibilityCheckWhy} "${OSTRELL_DLL}" $CheckResult $CheckFlags $CheckReason
    ${If} ${Errors}
        ${LogLine} "return=$CheckResult"
        ${LogLine} "decision=check-failed"
        ${LogLine} "reason=$CheckReason"
        Return
    ${EndIf}
    IntFmt $R1 "0x%02X" $CheckFlags
    ${LogLine} "return=$CheckResult"
    ${LogLine} "flags=$R1"
    ${LogLine} "pluginsdir=$PLUGINSDIR"

    ; The system comes first: its bit can stand beside any Firefox finding, and nothing else
    ; matters on a Windows that can't run the extension.
    ${If} ${OstrellSystemUnsupported} $CheckFlags
        ${LogLine} "decision=refused-unsupported"
        MessageBox MB_OK|MB_ICONSTOP \
            "Ostrell needs Windows 2000 with Service Pack 3, Windows XP or later." /SD IDOK
        Abort
    ${EndIf}

    ${If} ${OstrellBrowserTooOld} $CheckFlags
!ifdef OSTRELL_REFUSE_OLD_FIREFOX
        ${LogLine} "decision=refused-too-old"
        MessageBox MB_OK|MB_ICONSTOP \
            "Ostrell needs Firefox 1.5 or later. Update Firefox, then run Setup again." /SD IDOK
        Abort
!else
        ${LogLine} "decision=warned-too-old"
        MessageBox MB_OK|MB_ICONEXCLAMATION \
            "Your Firefox is older than 1.5. Ostrell will be installed, but it works only once \
            Firefox has been updated." /SD IDOK
!endif
    ${EndIf}

    ; The extension is already there: install the rest, leave out the extension's section.
    ${If} ${OstrellExtensionInstalled} $CheckFlags
        ${LogLine} "decision=left-out-extension"
        !insertmacro UnselectSection ${SectionExtension}
    ${EndIf}
FunctionEnd
