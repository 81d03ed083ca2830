; include_tests.nsi - checks OstrellCompatibility.nsh from inside an installer: the flag tests in
; every LogicLib form, and what the call leaves behind (its two variables, the error flag) and
; what it must not touch (registers, stack, $OUTDIR).
;
;   makensis -DOSTRELL_DLL=path/to/ostrellapi.dll -DOSTRELL_OUTFILE=tests.exe
;            [-DOSTRELL_UNICODE | -DOSTRELL_AMD64] [-DOSTRELL_NOT_A_DLL=any.txt]
;            [-DOSTRELL_NO_EXPORT_DLL=other.dll] [-DOSTRELL_X64_DLL=bin/x64/ostrellapi.dll]
;            [-DOSTRELL_OTHER_ARCHITECTURE_DLL=the-other-architecture's-module.dll]
;            include_tests.nsi
; (by default this script stands for the file that is not a DLL, and an NSIS plug-in for the
; DLL without the export)
;   tests.exe /S /RESULT=FILE
;
; Writes to FILE one "ok    NAME" or "FAIL  NAME: got X, expected Y" line a check, then
; "N passed, M failed". Expects a machine without Firefox (return 1, flags 0) on a supported
; Windows; ostrell_nsis_tests makes that state and runs it.

!ifdef OSTRELL_AMD64
    Target amd64-unicode
!else ifdef OSTRELL_UNICODE
    Unicode true
!else
    Unicode false
!endif
!ifndef OSTRELL_DLL | OSTRELL_OUTFILE
    !error "see the usage at the top of include_tests.nsi"
!endif
!ifndef OSTRELL_NOT_A_DLL
    !define OSTRELL_NOT_A_DLL "${__FILEDIR__}\include_tests.nsi"
!endif
!ifndef OSTRELL_NO_EXPORT_DLL
    !if ${NSIS_PTR_SIZE} > 4
        !define OSTRELL_NO_EXPORT_DLL "${NSISDIR}\Plugins\amd64-unicode\nsExec.dll"
    !else
        !define OSTRELL_NO_EXPORT_DLL "${NSISDIR}\Plugins\x86-ansi\nsExec.dll"
    !endif
!endif

!addincludedir "${__FILEDIR__}\..\..\nsis"
!include LogicLib.nsh
!include FileFunc.nsh
!include OstrellCompatibility.nsh
!include OstrellCompatibility.nsh ; twice on purpose: the second inclusion must be a no-op

Name "OstrellCompatibility.nsh tests"
OutFile "${OSTRELL_OUTFILE}"
RequestExecutionLevel user
SilentInstall silent

Var Report
Var Passed
Var Failed
Var Word
Var Got
Var Want
Var Result
Var Flags
Var ErrorsAfter
Var StackTop

; Stack: name, got, expected (expected on top). Keeps every register as it found it.
Function Expect
    Exch $2 ; expected
    Exch
    Exch $1 ; got
    Exch 2
    Exch $0 ; name
    Push $3
    ${If} $1 S== $2
        IntOp $Passed $Passed + 1
        StrCpy $3 "ok    $0"
    ${Else}
        IntOp $Failed $Failed + 1
        StrCpy $3 "FAIL  $0: got [$1], expected [$2]"
    ${EndIf}
    FileWrite $Report "$3$\r$\n"
    Pop $3
    Pop $0
    Pop $2
    Pop $1
FunctionEnd

!macro Expect _NAME _GOT _EXPECTED
    Push `${_NAME}`
    Push `${_GOT}`
    Push `${_EXPECTED}`
    Call Expect
!macroend
!define Expect `!insertmacro Expect`

; One flag test on the word in $Word, in each LogicLib form, as one check: every form says
; whether it took the bit as set; _EXPECTED is yes or no.
!macro FlagTestForms _TEST _EXPECTED
    StrCpy $Got ""
    ${If} ${${_TEST}} $Word
        StrCpy $Got "$Got If:yes"
    ${Else}
        StrCpy $Got "$Got If:no"
    ${EndIf}

    ${IfNot} ${${_TEST}} $Word
        StrCpy $Got "$Got IfNot:no"
    ${Else}
        StrCpy $Got "$Got IfNot:yes"
    ${EndIf}

    ${Unless} ${${_TEST}} $Word
        StrCpy $Got "$Got Unless:no"
    ${Else}
        StrCpy $Got "$Got Unless:yes"
    ${EndUnless}

    ${If} $Word == $Word
    ${AndIf} ${${_TEST}} $Word
        StrCpy $Got "$Got AndIf:yes"
    ${Else}
        StrCpy $Got "$Got AndIf:no"
    ${EndIf}

    ${If} $Word == $Word
    ${AndIfNot} ${${_TEST}} $Word
        StrCpy $Got "$Got AndIfNot:no"
    ${Else}
        StrCpy $Got "$Got AndIfNot:yes"
    ${EndIf}

    ${If} $Word != $Word
    ${OrIf} ${${_TEST}} $Word
        StrCpy $Got "$Got OrIf:yes"
    ${Else}
        StrCpy $Got "$Got OrIf:no"
    ${EndIf}

    ${If} $Word != $Word
        StrCpy $Got "$Got ElseIf:first-branch"
    ${ElseIf} ${${_TEST}} $Word
        StrCpy $Got "$Got ElseIf:yes"
    ${Else}
        StrCpy $Got "$Got ElseIf:no"
    ${EndIf}

    StrCpy $Want no
    ${IfThen} ${${_TEST}} $Word ${|} StrCpy $Want yes ${|}
    StrCpy $Got "$Got IfThen:$Want"

    StrCpy $Want " If:${_EXPECTED} IfNot:${_EXPECTED} Unless:${_EXPECTED} AndIf:${_EXPECTED}"
    StrCpy $Want "$Want AndIfNot:${_EXPECTED} OrIf:${_EXPECTED} ElseIf:${_EXPECTED}"
    StrCpy $Want "$Want IfThen:${_EXPECTED}"
    ${Expect} "${_TEST} on $Word in every LogicLib form" $Got $Want
!macroend

; A test is true exactly when its bit is set, whatever the other bits: the word alone, with every
; other bit, without it, and with nothing.
!macro FlagTest _TEST _BIT
    StrCpy $Word 0
    !insertmacro FlagTestForms ${_TEST} no
    IntOp $Word 0 + ${_BIT}
    !insertmacro FlagTestForms ${_TEST} yes
    IntOp $Word 0x1B ^ ${_BIT}
    !insertmacro FlagTestForms ${_TEST} no
    IntOp $Word 0 + 0x1B
    !insertmacro FlagTestForms ${_TEST} yes
!macroend

!macro SetRegisters _PREFIX
    StrCpy $0 ${_PREFIX}0
    StrCpy $1 ${_PREFIX}1
    StrCpy $2 ${_PREFIX}2
    StrCpy $3 ${_PREFIX}3
    StrCpy $4 ${_PREFIX}4
    StrCpy $5 ${_PREFIX}5
    StrCpy $6 ${_PREFIX}6
    StrCpy $7 ${_PREFIX}7
    StrCpy $8 ${_PREFIX}8
    StrCpy $9 ${_PREFIX}9
    StrCpy $R0 ${_PREFIX}R0
    StrCpy $R1 ${_PREFIX}R1
    StrCpy $R2 ${_PREFIX}R2
    StrCpy $R3 ${_PREFIX}R3
    StrCpy $R4 ${_PREFIX}R4
    StrCpy $R5 ${_PREFIX}R5
    StrCpy $R6 ${_PREFIX}R6
    StrCpy $R7 ${_PREFIX}R7
    StrCpy $R8 ${_PREFIX}R8
    StrCpy $R9 ${_PREFIX}R9
!macroend

; Every register but the call's two outputs, as one check that names only the ones changed.
!macro ExpectRegisters _NAME _PREFIX _RESULT _FLAGS
    StrCpy $Got ""
    StrCpy $Want ""
    !insertmacro AddRegister $0 ${_PREFIX}0 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $1 ${_PREFIX}1 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $2 ${_PREFIX}2 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $3 ${_PREFIX}3 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $4 ${_PREFIX}4 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $5 ${_PREFIX}5 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $6 ${_PREFIX}6 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $7 ${_PREFIX}7 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $8 ${_PREFIX}8 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $9 ${_PREFIX}9 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $R0 ${_PREFIX}R0 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $R1 ${_PREFIX}R1 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $R2 ${_PREFIX}R2 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $R3 ${_PREFIX}R3 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $R4 ${_PREFIX}R4 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $R5 ${_PREFIX}R5 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $R6 ${_PREFIX}R6 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $R7 ${_PREFIX}R7 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $R8 ${_PREFIX}R8 ${_RESULT} ${_FLAGS}
    !insertmacro AddRegister $R9 ${_PREFIX}R9 ${_RESULT} ${_FLAGS}
    ${Expect} "${_NAME}: the other registers kept" $Got $Want
!macroend
!macro AddRegister _REGISTER _VALUE _RESULT _FLAGS
    !if `${_REGISTER}` != `${_RESULT}`
    !if `${_REGISTER}` != `${_FLAGS}`
        ${If} ${_REGISTER} S!= ${_VALUE}
            StrCpy $Got "$Got $${_REGISTER}=${_REGISTER}"
            StrCpy $Want "$Want $${_REGISTER}=${_VALUE}"
        ${EndIf}
    !endif
    !endif
!macroend

; Calls the check on _DLL into _RESULT and _FLAGS with every register, the stack, $OUTDIR and the
; error flag set to something the call must leave alone (or, for the error flag, overwrite).
; Afterwards $ErrorsAfter says whether the error flag was set.
!macro GuardedCall _NAME _DLL _RESULT _FLAGS _ERRORS_BEFORE
    SetOutPath "$TEMP\ostrell-outdir-probe"
    !insertmacro SetRegisters keep
    StrCpy ${_RESULT} skip
    StrCpy ${_FLAGS} skip
    Push stack-sentinel
    !if ${_ERRORS_BEFORE} == set
        SetErrors
    !else
        ClearErrors
    !endif
    ${OstrellCompatibilityCheck} "${_DLL}" ${_RESULT} ${_FLAGS}
    StrCpy $ErrorsAfter clear
    ${IfThen} ${Errors} ${|} StrCpy $ErrorsAfter set ${|}
    Pop $StackTop
    ${Expect} "${_NAME}: the stack is as it was" $StackTop stack-sentinel
    ${Expect} "${_NAME}: $$OUTDIR kept" $OUTDIR "$TEMP\ostrell-outdir-probe"
    !insertmacro ExpectRegisters "${_NAME}" keep ${_RESULT} ${_FLAGS}
!macroend

Section
    ${GetParameters} $0
    ${GetOptions} $0 "/RESULT=" $1
    FileOpen $Report $1 w
    StrCpy $Passed 0
    StrCpy $Failed 0

    !insertmacro FlagTest OstrellBrowserRegistered ${OSTRELL_BROWSER_REGISTERED}
    !insertmacro FlagTest OstrellExtensionInstalled ${OSTRELL_EXTENSION_INSTALLED}
    !insertmacro FlagTest OstrellSystemUnsupported ${OSTRELL_SYSTEM_UNSUPPORTED}
    !insertmacro FlagTest OstrellBrowserTooOld ${OSTRELL_BROWSER_TOO_OLD}
    ; The word as the call leaves it, a decimal number: 17 is BrowserRegistered|BrowserTooOld.
    StrCpy $Word 17
    !insertmacro FlagTestForms OstrellBrowserTooOld yes
    !insertmacro FlagTestForms OstrellSystemUnsupported no

    !insertmacro GuardedCall "into variables" "${OSTRELL_DLL}" $Result $Flags set
    ${Expect} "into variables: return" $Result 1
    ${Expect} "into variables: flags" $Flags 0
    ${Expect} "into variables: the error flag is cleared" $ErrorsAfter clear

    ; Registers as the outputs; the module is extracted over the copy the first call left.
    !insertmacro GuardedCall "into registers" "${OSTRELL_DLL}" $R5 $7 set
    ${Expect} "into registers: return" $R5 1
    ${Expect} "into registers: flags" $7 0
    ${Expect} "into registers: the error flag is cleared" $ErrorsAfter clear

    !insertmacro GuardedCall "a file that is not a DLL" "${OSTRELL_NOT_A_DLL}" $Result $Flags clear
    ${Expect} "a file that is not a DLL: return" $Result error
    ${Expect} "a file that is not a DLL: flags" $Flags 0
    ${Expect} "a file that is not a DLL: the error flag is set" $ErrorsAfter set

    !insertmacro GuardedCall "a DLL without the export" "${OSTRELL_NO_EXPORT_DLL}" \
        $Result $Flags clear
    ${Expect} "a DLL without the export: return" $Result error
    ${Expect} "a DLL without the export: flags" $Flags 0
    ${Expect} "a DLL without the export: the error flag is set" $ErrorsAfter set

    ; Given bin\x64\ostrellapi.dll, a 64-bit installer packs it as it is and a 32-bit one the
    ; 32-bit module beside it: either answers. A 32-bit module under another name reaches the
    ; call of a 64-bit installer and fails there, as "could not ask".
    !ifdef OSTRELL_X64_DLL
        !insertmacro GuardedCall "bin\x64 named" "${OSTRELL_X64_DLL}" $Result $Flags set
        ${Expect} "bin\x64 named: return" $Result 1
        ${Expect} "bin\x64 named: the error flag is cleared" $ErrorsAfter clear
    !endif
    !ifdef OSTRELL_OTHER_ARCHITECTURE_DLL
        ; makensis on Linux would stop the build here (the include reads the file's machine);
        ; the call is what a makensis that can't read it packs.
        !define OSTRELL_NO_MODULE_CHECK
        !insertmacro GuardedCall "the 32-bit module in a 64-bit installer" \
            "${OSTRELL_OTHER_ARCHITECTURE_DLL}" $Result $Flags clear
        !undef OSTRELL_NO_MODULE_CHECK
        ${Expect} "the 32-bit module in a 64-bit installer: return" $Result error
        ${Expect} "the 32-bit module in a 64-bit installer: flags" $Flags 0
        ${Expect} "the 32-bit module in a 64-bit installer: the error flag is set" \
            $ErrorsAfter set
    !endif

    ; And the real module again, after the others were put in its place.
    !insertmacro GuardedCall "the module again" "${OSTRELL_DLL}" $Result $Flags set
    ${Expect} "the module again: return" $Result 1
    ${Expect} "the module again: flags" $Flags 0
    ${Expect} "the module again: the error flag is cleared" $ErrorsAfter clear

    SetOutPath $TEMP
    RMDir "$TEMP\ostrell-outdir-probe"
    FileWrite $Report "$Passed passed, $Failed failed$\r$\n"
    FileClose $Report
SectionEnd
