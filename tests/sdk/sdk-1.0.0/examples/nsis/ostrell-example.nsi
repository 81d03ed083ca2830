; ostrell-example.nsi - an installer that asks ostrellapi.dll before it installs anything, the
; way the Ostrell installer does: it refuses a Windows that is too old, warns about a Firefox
; older than 1.5, and offers to stop when the extension is already there.
;
;   makensis -DOSTRELL_DLL=path/to/ostrellapi.dll [-DOSTRELL_UNICODE]
;            [-DOSTRELL_OUTFILE=path/to/setup.exe] ostrell-example.nsi
;
; Run it as any NSIS installer; /S runs it silently (every message box takes its /SD answer) and
; /D=FOLDER, last on the command line, sets the install folder. /RESULT=FILE names the file that
; receives what it found and decided, one "key=value" a line (default:
; $TEMP\ostrell-example-setup.log):
;   return=1            the value OstrellCompatibilityCheck returned ("error": not called)
;   flags=0x11          the flag word
;   pluginsdir=...      the folder the module was extracted to and called from
;   decision=...        in the order taken: check-failed, refused-unsupported, warned-too-old,
;                       skipped-extension-present, installed
; Exit status: 0 once installed or when the extension was already there and the user chose to
; stop; 2 when the installer refused to go on.

!ifdef OSTRELL_UNICODE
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
!include OstrellCompatibility.nsh

Name "Ostrell Example"
OutFile "${OSTRELL_OUTFILE}"
InstallDir "$PROGRAMFILES\Ostrell Example"
RequestExecutionLevel admin
ShowInstDetails show

Page directory
Page instfiles

Var ResultFile
Var CheckResult
Var CheckFlags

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

Function .onInit
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/RESULT=" $ResultFile
    ${If} ${Errors}
    ${OrIf} $ResultFile == ""
        StrCpy $ResultFile "$TEMP\ostrell-example-setup.log"
    ${EndIf}
    Delete $ResultFile

    ${OstrellCompatibilityCheck} "${OSTRELL_DLL}" $CheckResult $CheckFlags
    ${If} ${Errors}
        ${LogLine} "return=$CheckResult"
        ${LogLine} "decision=check-failed"
        MessageBox MB_OK|MB_ICONSTOP \
            "Setup could not check this computer (ostrellapi.dll did not answer)." /SD IDOK
        Abort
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
        ${LogLine} "decision=warned-too-old"
        MessageBox MB_OK|MB_ICONEXCLAMATION \
            "Your Firefox is older than 1.5. Ostrell will be installed, but it works only once \
            Firefox has been updated." /SD IDOK
    ${EndIf}

    ${If} ${OstrellExtensionInstalled} $CheckFlags
        MessageBox MB_YESNO|MB_ICONQUESTION \
            "The Ostrell extension is already installed in Firefox. Skip the installation?" \
            /SD IDYES IDNO install_anyway
        ${LogLine} "decision=skipped-extension-present"
        SetErrorLevel 0  ; nothing went wrong: Quit in .onInit would otherwise exit with 2
        Quit
        install_anyway:
    ${EndIf}
FunctionEnd

Section "Ostrell Example"
    SetOutPath $INSTDIR
    File "${__FILEDIR__}\ostrell-readme.txt"
    ${LogLine} "decision=installed"
SectionEnd
