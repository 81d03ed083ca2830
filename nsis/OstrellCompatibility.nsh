; OstrellCompatibility.nsh - asks ostrellapi.dll, from an NSIS 3 installer, whether this machine
; can take the Ostrell extension. NSIS 2 stops at the include with an error that says so.
;
; Usage (ANSI or Unicode scripts alike, 32-bit or 64-bit: Target x86-ansi, x86-unicode or
; amd64-unicode):
;
;   !include "OstrellCompatibility.nsh"
;   Var OstrellResult
;   Var OstrellFlags
;
;   Function .onInit
;     ${OstrellCompatibilityCheck} "build\bin\ostrellapi.dll" $OstrellResult $OstrellFlags
;     ${If} ${Errors}
;       ; the module could not be called: $OstrellResult is "error", $OstrellFlags is 0
;     ${ElseIf} ${OstrellSystemUnsupported} $OstrellFlags
;       MessageBox MB_OK|MB_ICONSTOP "This version of Windows is not supported." /SD IDOK
;       Abort
;     ${EndIf}
;     ${If} ${OstrellBrowserTooOld} $OstrellFlags
;       MessageBox MB_OK|MB_ICONEXCLAMATION "Firefox is older than 1.5." /SD IDOK
;     ${EndIf}
;   FunctionEnd
;
; ${OstrellCompatibilityCheck} DLL RESULT FLAGS
;   DLL      the path of ostrellapi.dll on the machine that runs makensis (a compile-time path,
;            as for File); the DLL is packed into the installer. Give the SDK's
;            bin\ostrellapi.dll: a 32-bit installer packs it, a 64-bit one (${NSIS_PTR_SIZE} 8,
;            Target amd64-unicode) packs the 64-bit module in the x64 folder beside it,
;            bin\x64\ostrellapi.dll, since a process loads only modules of its own
;            architecture. Given bin\x64\ostrellapi.dll, a 64-bit installer packs it and a
;            32-bit one bin\ostrellapi.dll. When the module of the installer's architecture is
;            not there, makensis stops with a message that names it. A DLL of another name is
;            packed as it is, except that makensis on Linux and macOS reads the file it packs
;            and stops on the other architecture's module and on ostrellmsi.dll, the MSI action
;            DLL (!define OSTRELL_NO_MODULE_CHECK before the call leaves that out).
;   RESULT   a variable or register that receives the return value: 1 when Windows is supported
;            and no Firefox is registered, 0 otherwise, "error" when the module could not be
;            called.
;   FLAGS    a variable or register that receives the flag word as a decimal number (test it
;            with the tests below or IntOp; IntFmt $x "0x%02X" FLAGS shows it in hex).
;   Works in sections and functions (.onInit included). It extracts the DLL into $PLUGINSDIR
;   and calls it there by its full path: the installer keeps the DLL search path short, so a
;   bare module name is not found. The DLL is unloaded again afterwards, so the check can be
;   repeated and $PLUGINSDIR can be removed when the installer ends. Only RESULT, FLAGS and the
;   error flag change: no register, $OUTDIR or stack entry of the script is touched. The error
;   flag is set when the module could not be loaded or has no such export (RESULT "error",
;   FLAGS 0) and cleared otherwise. Then the include reads the packed file and prints why with
;   DetailPrint ("Ostrell: could not ask: ostrellapi.dll is not a module for this installer's
;   architecture (it is the 64-bit one): ..."): to the details list when called in a section,
;   to install.log in a logging build of NSIS (NSIS_CONFIG_LOG, LogSet on), nowhere in
;   .onInit or a silent install.
;
; ${OstrellCompatibilityCheckWhy} DLL RESULT FLAGS REASON
;   The same call, that also leaves that text in REASON ("" when the module answered), for the
;   installer's own log. REASON is a third variable.
;
; Flag tests for LogicLib (${If}, ${IfNot}, ${AndIf}, ${OrIf}, ${ElseIf}, ${Unless}, ${IfThen},
; ${While}...), each true when its bit is set in the word that follows it:
;   ${OstrellBrowserRegistered} FLAGS   Firefox is registered (machine or user registry)
;   ${OstrellExtensionInstalled} FLAGS  the extension is installed; asked only when registered
;   ${OstrellSystemUnsupported} FLAGS   older than Windows 2000 with Service Pack 3
;   ${OstrellBrowserTooOld} FLAGS       the registered Firefox is older than 1.5
; The bits themselves are the OSTRELL_* defines below. Several bits can be set at once (an
; unsupported Windows is reported beside the Firefox findings), so test bits, never compare the
; word with one value.

!ifndef OSTRELL_COMPATIBILITY_NSH
!define OSTRELL_COMPATIBILITY_NSH
; NSIS 2 (2.46, 2.51) lacks what this include is made of (LogicLib's "&" test, ${NSIS_PTR_SIZE}):
; say so at once rather than fail half-way with a message that names neither. NSIS 3 is the
; first to define NSIS_PACKEDVERSION.
!ifndef NSIS_PACKEDVERSION
    !error "OstrellCompatibility.nsh needs NSIS 3 (3.11 or later is best), not ${NSIS_VERSION}"
!endif
!verbose push
!verbose 3

!include LogicLib.nsh

!define OSTRELL_BROWSER_REGISTERED 0x01
!define OSTRELL_EXTENSION_INSTALLED 0x02
!define OSTRELL_SYSTEM_UNSUPPORTED 0x08
!define OSTRELL_BROWSER_TOO_OLD 0x10

; The module of the installer's own architecture, in _OSTRELL_DLL. The SDK's two modules are
; ostrellapi.dll (32-bit) and x64\ostrellapi.dll (64-bit) beside it; given either (a path ending
; in one of them, whichever separator it uses, or the bare file name), a 32-bit installer takes
; the 32-bit one and a 64-bit installer the 64-bit one, since a process loads only modules of
; its own architecture. When that file is not there, the build stops with a message that says
; what to give. A DLL of another name is taken as it is.
!macro _OstrellDllOfThisTarget _DLL
    ; Between two marks, so that only the end of the path is matched and a bare name is too.
    !define _OSTRELL_P0 "|${_DLL}|"
    ; The 32-bit module's path...
    !searchreplace /ignorecase _OSTRELL_P1 "${_OSTRELL_P0}" "\x64\ostrellapi.dll|" "\ostrellapi.dll|"
    !searchreplace /ignorecase _OSTRELL_P2 "${_OSTRELL_P1}" "/x64/ostrellapi.dll|" "/ostrellapi.dll|"
    !searchreplace /ignorecase _OSTRELL_P3 "${_OSTRELL_P2}" "|x64\ostrellapi.dll|" "|ostrellapi.dll|"
    !searchreplace /ignorecase _OSTRELL_P4 "${_OSTRELL_P3}" "|x64/ostrellapi.dll|" "|ostrellapi.dll|"
    !searchreplace _OSTRELL_DLL_32 "${_OSTRELL_P4}" "|" ""
    ; ...and the 64-bit module's, in the x64 folder beside it.
    !searchreplace /ignorecase _OSTRELL_P5 "${_OSTRELL_P4}" "\ostrellapi.dll|" "\x64\ostrellapi.dll|"
    !searchreplace /ignorecase _OSTRELL_P6 "${_OSTRELL_P5}" "/ostrellapi.dll|" "/x64/ostrellapi.dll|"
    !searchreplace /ignorecase _OSTRELL_P7 "${_OSTRELL_P6}" "|ostrellapi.dll|" "|x64\ostrellapi.dll|"
    !searchreplace _OSTRELL_DLL_64 "${_OSTRELL_P7}" "|" ""
    !if ${NSIS_PTR_SIZE} > 4
        !define _OSTRELL_DLL "${_OSTRELL_DLL_64}"
        !define _OSTRELL_DLL_BITS 64
    !else
        !define _OSTRELL_DLL "${_OSTRELL_DLL_32}"
        !define _OSTRELL_DLL_BITS 32
    !endif
    !if `${_OSTRELL_DLL}` != `${_DLL}`
    !if ! /FileExists "${_OSTRELL_DLL}"
        !error "OstrellCompatibilityCheck: a ${_OSTRELL_DLL_BITS}-bit installer loads only the ${_OSTRELL_DLL_BITS}-bit module, ${_OSTRELL_DLL}, which is not there (given: ${_DLL}); give the SDK's bin\ostrellapi.dll, with its x64 folder beside it"
    !endif
    !endif
    !ifndef OSTRELL_NO_MODULE_CHECK
    !ifndef NSIS_WIN32_MAKENSIS
        !insertmacro _OstrellModuleCheck "${_OSTRELL_DLL}" ${_OSTRELL_DLL_BITS}
    !endif
    !endif
    !undef _OSTRELL_P0
    !undef _OSTRELL_P1
    !undef _OSTRELL_P2
    !undef _OSTRELL_P3
    !undef _OSTRELL_P4
    !undef _OSTRELL_P5
    !undef _OSTRELL_P6
    !undef _OSTRELL_P7
    !undef _OSTRELL_DLL_32
    !undef _OSTRELL_DLL_64
    !undef _OSTRELL_DLL_BITS
!macroend

; What the file to be packed is, read from its bytes as makensis builds, and the build stopped
; when it is not the module of the installer's architecture: the 64-bit module copied or renamed
; into the 32-bit one's place (or the other way round), or ostrellmsi.dll, the Windows Installer
; custom action, which has no OstrellCompatibilityCheck. Such a file would be packed and never
; asked. The shell reads the PE header's machine field (the offset at 0x3C, then the word four
; bytes after "PE\0\0") and looks for the action's export name; it exits 41 for a 32-bit module,
; 42 for a 64-bit one, 2 more for the action DLL, and 0 for a file it can't place, which is
; packed as before, as is a file whose path the shell could not read (its own errors are 1, 2
; and 126 and up). makensis runs it with system(), so only where makensis runs on a POSIX
; system: the makensis of Windows (NSIS_WIN32_MAKENSIS) has no shell to read bytes with, and
; there the call says at run time what is wrong. A script that packs a wrong module on purpose
; defines OSTRELL_NO_MODULE_CHECK before the call.
!macro _OstrellModuleCheck _DLL _BITS
    !system `f=$(printf '%s' '${_DLL}' | tr '\\' /); k=0; if [ -f "$f" ]; then set -- $(od -An -tu1 -j60 -N4 "$f" 2>/dev/null) 0 0 0; o=$(($1 + $2 * 256 + $3 * 65536)); m=$(od -An -tx1 -j$((o + 4)) -N2 "$f" 2>/dev/null | tr -d ' \n'); case "$m" in 4c01) k=41 ;; 6486) k=42 ;; esac; if [ $k -ne 0 ] && LC_ALL=C grep -q OstrellCompatibilityAction "$f"; then k=$((k + 2)); fi; fi; exit $k` _OSTRELL_KIND_STATUS
    ; system() gives the shell's exit status times 256.
    !define /math _OSTRELL_KIND ${_OSTRELL_KIND_STATUS} / 256
    !if ${_OSTRELL_KIND} = 43
        !error "OstrellCompatibilityCheck: ${_DLL} is ostrellmsi.dll, the Windows Installer custom action, not ostrellapi.dll; give the SDK's bin\ostrellapi.dll"
    !else if ${_OSTRELL_KIND} = 42
    !if ${_BITS} = 32
        !error "OstrellCompatibilityCheck: ${_DLL} given is the 64-bit module; a 32-bit installer needs the 32-bit one, the SDK's bin\ostrellapi.dll (bin\x64\ostrellapi.dll is for Target amd64-unicode)"
    !endif
    !else if ${_OSTRELL_KIND} = 41
    !if ${_BITS} = 64
        !error "OstrellCompatibilityCheck: ${_DLL} given is the 32-bit module; a 64-bit installer (Target amd64-unicode) needs the 64-bit one, the SDK's bin\x64\ostrellapi.dll"
    !endif
    !endif
    !undef _OSTRELL_KIND_STATUS
    !undef _OSTRELL_KIND
!macroend

; The little-endian word at file $0's position into $1 ("" at the file's end); uses $2.
!macro _OstrellReadWord
    FileReadByte $0 $1
    FileReadByte $0 $2
    ${If} $2 == ""
        StrCpy $1 ""
    ${Else}
        IntOp $2 $2 << 8
        IntOp $1 $1 | $2
    ${EndIf}
!macroend

; Why the module in $PLUGINSDIR could not be called, left on the stack and printed to the
; installer's details (DetailPrint). The file's PE machine field tells a module of the other
; architecture; one that loads and exports OstrellCompatibilityAction is the MSI action DLL.
; $0 to $2 are given back as they were.
!macro _OstrellWhyNotAsked
    Push $0
    Push $1
    Push $2
    StrCpy $1 ""
    ClearErrors
    FileOpen $0 "$PLUGINSDIR\ostrellapi.dll" r
    ${IfNot} ${Errors}
        ; Words read a byte at a time: FileReadWord is for Unicode installers only.
        !insertmacro _OstrellReadWord
        ${If} $1 = 23117
            ; "MZ": the offset of the PE header at 0x3C, its machine field 4 bytes after it.
            FileSeek $0 60 SET
            !insertmacro _OstrellReadWord
            IntOp $1 $1 + 4
            FileSeek $0 $1 SET
            !insertmacro _OstrellReadWord
        ${EndIf}
        FileClose $0
    ${EndIf}
    StrCpy $2 "ostrellapi.dll could not be loaded: the file is damaged, was removed or blocked by an anti-virus program or a policy, or is not the module"
    !if ${NSIS_PTR_SIZE} > 4
        !define _OSTRELL_OWN_MACHINE 34404
    !else
        !define _OSTRELL_OWN_MACHINE 332
    !endif
    ${If} $1 = 34404
    ${AndIf} $1 <> ${_OSTRELL_OWN_MACHINE}
        StrCpy $2 "ostrellapi.dll is not a module for this installer's architecture (it is the 64-bit one): a 32-bit installer needs the SDK's bin\ostrellapi.dll"
    ${ElseIf} $1 = 332
    ${AndIf} $1 <> ${_OSTRELL_OWN_MACHINE}
        StrCpy $2 "ostrellapi.dll is not a module for this installer's architecture (it is the 32-bit one): a 64-bit installer needs the SDK's bin\x64\ostrellapi.dll"
    ${ElseIf} $1 = 43620
        StrCpy $2 "ostrellapi.dll is not a module for this installer's architecture (it is an ARM64 one): give the SDK's bin\ostrellapi.dll"
    ${ElseIf} $1 = ${_OSTRELL_OWN_MACHINE}
        System::Call 'kernel32::LoadLibrary(t "$PLUGINSDIR\ostrellapi.dll") p .r1'
        ${If} $1 != 0
            System::Call 'kernel32::GetProcAddress(p r1, m "OstrellCompatibilityAction") p .r0'
            ${If} $0 != 0
                StrCpy $2 "this is the MSI action DLL, ostrellmsi.dll, not ostrellapi.dll: give the SDK's bin\ostrellapi.dll"
            ${Else}
                StrCpy $2 "this DLL is not ostrellapi.dll: it has no OstrellCompatibilityCheck"
            ${EndIf}
            System::Call 'kernel32::FreeLibrary(p r1)'
        ${EndIf}
    ${EndIf}
    !undef _OSTRELL_OWN_MACHINE
    DetailPrint "Ostrell: could not ask: $2"
    ; The reason under the three saved registers, brought to the top as they are given back.
    Exch $2
    Exch
    Pop $1
    Exch
    Pop $0
!macroend

!macro OstrellCompatibilityCheckCall _DLL _RESULT _FLAGS
    !insertmacro _OstrellCompatibilityCheck `${_DLL}` `${_RESULT}` `${_FLAGS}` ""
!macroend

; ${OstrellCompatibilityCheckWhy} DLL RESULT FLAGS REASON: ${OstrellCompatibilityCheck} that
; also gives, in REASON, why the module could not be called ("" when it answered).
!macro OstrellCompatibilityCheckWhyCall _DLL _RESULT _FLAGS _REASON
    !if `${_REASON}` == ``
        !error "OstrellCompatibilityCheckWhy: give a variable for REASON"
    !endif
    !if `${_REASON}` == `${_RESULT}`
        !error "OstrellCompatibilityCheckWhy: REASON, RESULT and FLAGS must be three different variables"
    !endif
    !if `${_REASON}` == `${_FLAGS}`
        !error "OstrellCompatibilityCheckWhy: REASON, RESULT and FLAGS must be three different variables"
    !endif
    !insertmacro _OstrellCompatibilityCheck `${_DLL}` `${_RESULT}` `${_FLAGS}` `${_REASON}`
!macroend
!define OstrellCompatibilityCheckWhy `!insertmacro OstrellCompatibilityCheckWhyCall`

!macro _OstrellCompatibilityCheck _DLL _RESULT _FLAGS _REASON
    !verbose push
    !verbose 3
    !if `${_RESULT}` == `${_FLAGS}`
        !error "OstrellCompatibilityCheck: RESULT and FLAGS must be two different variables"
    !endif
    InitPluginsDir
    ; /oname= rather than SetOutPath: the script's $OUTDIR stays where it was, and the
    ; installer's working folder does not move into $PLUGINSDIR (which would keep that folder
    ; from being removed at the end).
    !insertmacro _OstrellDllOfThisTarget "${_DLL}"
    File "/oname=$PLUGINSDIR\ostrellapi.dll" "${_OSTRELL_DLL}"
    !undef _OSTRELL_DLL
    ; Results go through the stack, so no register of the script is used. The word is pre-set
    ; to all ones: the export writes it whole. The System plug-in pushes the word first and the
    ; return value last; a module it cannot load or an export it cannot find gives the return
    ; value "error" and the word as it went in (-1). ?u has the plug-in free the module after
    ; the call: a DLL left loaded can't be replaced or deleted, and $PLUGINSDIR would stay behind.
    System::Call '$PLUGINSDIR\ostrellapi.dll::OstrellCompatibilityCheck(*i 0xFFFFFFFF s) i .s ?u'
    Pop ${_RESULT}
    Pop ${_FLAGS}
    ${If} ${_RESULT} == "error"
        !insertmacro _OstrellWhyNotAsked
        !if `${_REASON}` == ``
            Pop ${_FLAGS}
        !else
            Pop ${_REASON}
        !endif
        StrCpy ${_FLAGS} 0
        SetErrors
    ${Else}
        !if `${_REASON}` != ``
            StrCpy ${_REASON} ""
        !endif
        ClearErrors
    ${EndIf}
    !verbose pop
!macroend
!define OstrellCompatibilityCheck `!insertmacro OstrellCompatibilityCheckCall`

; LogicLib custom tests: "${If} ${OstrellBrowserTooOld} $flags" expands to
; "!insertmacro _If true "" OstrellBrowserTooOld $flags", which inserts _OstrellBrowserTooOld
; with _a empty, _b the word, and the labels to jump to when the bit is set (_t) or clear (_f).
; LogicLib's own "a & b" test does the rest.
!macro _OstrellBrowserRegistered _a _b _t _f
    !insertmacro _& `${_b}` ${OSTRELL_BROWSER_REGISTERED} `${_t}` `${_f}`
!macroend
!define OstrellBrowserRegistered `"" OstrellBrowserRegistered`

!macro _OstrellExtensionInstalled _a _b _t _f
    !insertmacro _& `${_b}` ${OSTRELL_EXTENSION_INSTALLED} `${_t}` `${_f}`
!macroend
!define OstrellExtensionInstalled `"" OstrellExtensionInstalled`

!macro _OstrellSystemUnsupported _a _b _t _f
    !insertmacro _& `${_b}` ${OSTRELL_SYSTEM_UNSUPPORTED} `${_t}` `${_f}`
!macroend
!define OstrellSystemUnsupported `"" OstrellSystemUnsupported`

!macro _OstrellBrowserTooOld _a _b _t _f
    !insertmacro _& `${_b}` ${OSTRELL_BROWSER_TOO_OLD} `${_t}` `${_f}`
!macroend
!define OstrellBrowserTooOld `"" OstrellBrowserTooOld`

!verbose pop
!endif ; OSTRELL_COMPATIBILITY_NSH
