; ostrell.iss: an Inno Setup installer that asks ostrellapi.dll about this machine before it
; installs anything, the way the Ostrell installer does: it refuses a Windows that is too old,
; warns about a Firefox older than 1.5 and offers to stop when the extension is already there.
;
;   ISCC.exe [/DOstrellDll=path\to\ostrellapi.dll] ostrell.iss
;
; It compiles as it is with Inno Setup 6 and 5.6 from the SDK's examples\inno folder: the paths
; below reach the SDK's bin\ostrellapi.dll (unless /DOstrellDll names another) and README.md,
; which stands for the product. The DLL is 32-bit, so Setup has to be a 32-bit process, which it
; is unless you ask for a 64-bit Setup program.
;
; Run it as any Inno Setup installer; /VERYSILENT /SUPPRESSMSGBOXES runs it without a window
; (every message box takes its default answer). /RESULT=FILE names a file that receives what it
; found and decided, one "key=value" a line:
;   return=1            the value OstrellCompatibilityCheck returned ("error": not called)
;   flags=0x11          the flag word
;   tempdir=...         the folder the module was extracted to and called from
;   decision=...        in the order taken: check-failed, refused-unsupported, warned-too-old,
;                       declined-too-old, skipped-extension-present, installed
; The same findings and decisions go to Setup's log (/LOG=FILE), on lines that start with
; "Ostrell:". Exit status, Inno Setup's own: 0 once installed, 1 when Setup stopped before
; installing anything.

#ifndef OstrellDll
  #define OstrellDll "..\..\bin\ostrellapi.dll"
#endif

[Setup]
AppName=Ostrell
AppVersion=1.0.0
AppPublisher=Quenlow
; {autopf} is Inno Setup 6's (Program Files, or the user's own programs folder when Setup runs
; without administrative rights); Inno Setup 5 knows {pf} alone.
#if Ver < EncodeVer(6, 0, 0)
DefaultDirName={pf}\Ostrell
#else
DefaultDirName={autopf}\Ostrell
#endif
DisableProgramGroupPage=yes
OutputBaseFilename=ostrell-setup

[Files]
; Only for the check: with dontcopy it is never installed; the "files:" prefix in [Code] has
; Setup extract it to its temporary folder when the function is first called, and Setup removes
; it at the end. Keep dontcopy entries before the others: with SolidCompression=yes, Setup would
; have to decompress every file listed before it first.
Source: "{#OstrellDll}"; Flags: dontcopy
; What the product installs would follow here.
Source: "..\..\README.md"; DestDir: "{app}"

[Code]
const
  { The bits of the flag word, as in ostrellapi.h. No other bit is ever set. }
  BrowserRegistered  = $01;
  ExtensionInstalled = $02;
  SystemUnsupported  = $08;
  BrowserTooOld      = $10;

{ int __stdcall OstrellCompatibilityCheck(CompatibilityFlags* flags), exported undecorated.
  A var Cardinal is passed as a pointer to a 32-bit word, which the DLL writes once and never
  reads. It returns 1 only when Windows is supported and no Firefox is registered.
  delayload: Setup loads the DLL at the first call, not when it starts, so a DLL that can't be
  loaded or lacks the export raises an exception there, which InitializeSetup catches, instead
  of stopping Setup with a run-time error before any of this script runs. }
function OstrellCompatibilityCheck(var Flags: Cardinal): Integer;
  external 'OstrellCompatibilityCheck@files:ostrellapi.dll stdcall delayload';

{ One "key=value" line for whoever ran Setup with /RESULT=FILE; nothing without it. A file that
  can't be written doesn't stop Setup: it is for the one who runs it, not for the installation. }
procedure WriteResult(const Key, Value: String);
var
  ResultFile: String;
begin
  ResultFile := ExpandConstant('{param:RESULT|}');
  if ResultFile <> '' then
    SaveStringToFile(ResultFile, Key + '=' + Value + #13#10, True);
end;

procedure Decide(const Decision: String);
begin
  Log('Ostrell: decision ' + Decision);
  WriteResult('decision', Decision);
end;

function InitializeSetup(): Boolean;
var
  Flags: Cardinal;
  Answer: Integer;
  FlagText: String;
begin
  Result := False;
  if ExpandConstant('{param:RESULT|}') <> '' then
    DeleteFile(ExpandConstant('{param:RESULT|}'));

  Flags := 0;
  try
    Answer := OstrellCompatibilityCheck(Flags);
  except
    { The DLL is damaged or was removed after Setup unpacked it (an anti-virus program), or it
      is not the module: don't guess, and install nothing. }
    Log('Ostrell: ostrellapi.dll could not be called: ' + GetExceptionMessage);
    WriteResult('return', 'error');
    Decide('check-failed');
    SuppressibleMsgBox('Setup could not check this computer: its file ostrellapi.dll could ' +
      'not be called. It may be damaged, or an anti-virus program may have removed it. ' +
      'Download Setup again.' + #13#10#13#10 + '(' + GetExceptionMessage + ')',
      mbCriticalError, MB_OK, IDOK);
    Exit;
  end;
  FlagText := Format('0x%.2x', [Flags]);
  Log('Ostrell: OstrellCompatibilityCheck returned ' + IntToStr(Answer) + ', flags ' + FlagText);
  WriteResult('return', IntToStr(Answer));
  WriteResult('flags', FlagText);
  WriteResult('tempdir', ExpandConstant('{tmp}'));

  { Older than Windows 2000 with Service Pack 3: refuse. The system comes first: its bit can
    stand beside any Firefox finding, and nothing else matters on a Windows that can't run the
    extension. Inno Setup 6 doesn't start on Windows that old at all; the check keeps an
    installer built with Inno Setup 5 right. }
  if (Flags and SystemUnsupported) <> 0 then
  begin
    Decide('refused-unsupported');
    SuppressibleMsgBox('Ostrell needs Windows 2000 with Service Pack 3, Windows XP or later.',
      mbCriticalError, MB_OK, IDOK);
    Exit;
  end;

  { A Firefox older than 1.5: the extension won't run in it. Warn, and let the user decide; the
    default answer is not to install. }
  if (Flags and BrowserTooOld) <> 0 then
  begin
    Decide('warned-too-old');
    if SuppressibleMsgBox('The Firefox on this computer is older than 1.5, and the Ostrell ' +
      'extension does not work with it. Update Firefox before you use Ostrell.' + #13#10#13#10 +
      'Install Ostrell anyway?', mbError, MB_YESNO, IDNO) <> IDYES then
    begin
      Decide('declined-too-old');
      Exit;
    end;
  end;

  { The extension is already there: offer to skip the installation (the default). }
  if (Flags and ExtensionInstalled) <> 0 then
  begin
    if SuppressibleMsgBox('The Ostrell extension is already installed in Firefox.' + #13#10#13#10 +
      'Skip the installation?', mbConfirmation, MB_YESNO, IDYES) <> IDNO then
    begin
      Decide('skipped-extension-present');
      Exit;
    end;
  end;
  Result := True;
end;

procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then
    Decide('installed');
end;
