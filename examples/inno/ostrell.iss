; ostrell.iss: an Inno Setup installer that asks ostrellapi.dll about this machine before it
; installs anything, and follows the SDK's policy: it refuses a Windows that is too old, warns
; about a Firefox older than 1.5 and goes on (or refuses, compiled with /DOstrellRefuseOldFirefox),
; and leaves out only the extension's part when the extension is already installed.
;
;   ISCC.exe /O"C:\path\to\output" [/DOstrellDll=path\to\ostrellapi.dll]
;            [/DOstrellRefuseOldFirefox] [/DOstrellSetup64] ostrell.iss
;
; /O names the folder the Setup is written to, outside the SDK: without it ISCC writes
; Output\ostrell-setup.exe beside this script, into the SDK's own folder.
;
; It compiles as it is with Inno Setup 6 and 5.6 from the SDK's examples\inno folder: the include
; ..\..\inno\OstrellCompatibility.iss packs the SDK's bin\ostrellapi.dll (unless /DOstrellDll
; names another; a relative path is taken from this folder), and ..\..\README.md stands for the
; product. A process loads only modules of its own architecture: a 32-bit Setup, the default,
; takes bin\ostrellapi.dll. /DOstrellSetup64 makes a 64-bit Setup with Inno Setup 7
; (SetupArchitecture=x64), which takes bin\x64\ostrellapi.dll instead; with Inno Setup 5 and 6,
; whose Setup is always 32-bit, the include stops the build with a message. (The project's tests compile this script with Inno Setup 6.4.1 and
; 5.6.1 only: no Inno Setup 7 compiler runs there, so the 64-bit form is not compiled by them.)
;
; Run it as any Inno Setup installer; /VERYSILENT /SUPPRESSMSGBOXES runs it without a window
; (every message box takes its default answer). /RESULT=FILE names a file that receives what it
; found and decided, one "key=value" a line:
;   return=1            the value OstrellCompatibilityCheck returned ("error": not called)
;   flags=0x11          the flag word
;   tempdir=...         the folder the module was extracted to and called from
;   decision=...        in the order taken: check-failed, refused-unsupported, warned-too-old,
;                       refused-too-old, left-out-extension, installed
;   reason=...          after check-failed: why the module could not be asked
;                       (OstrellWhyNotAsked)
; The same findings and decisions go to Setup's log (/LOG=FILE), on lines that start with
; "Ostrell:". Exit status, Inno Setup's own: 0 once installed, 1 when Setup stopped before
; installing anything.

#include "..\..\inno\OstrellCompatibility.iss"

[Setup]
#ifdef OstrellSetup64
SetupArchitecture=x64
#endif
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
; What the product installs. README.md stands for the program, ostrell-extension.txt for the
; Firefox extension, which is left out when the extension is already installed.
Source: "..\..\README.md"; DestDir: "{app}"
Source: "ostrell-extension.txt"; DestDir: "{app}"; Check: InstallExtension

[Code]
var
  { What the check found, for the Check: function of [Files]. }
  ExtensionPresent: Boolean;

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

function InstallExtension(): Boolean;
begin
  Result := not ExtensionPresent;
end;

function InitializeSetup(): Boolean;
var
  Flags: Cardinal;
  Answer: Integer;
begin
  Result := False;
  ExtensionPresent := False;
  if ExpandConstant('{param:RESULT|}') <> '' then
    DeleteFile(ExpandConstant('{param:RESULT|}'));

  { A module that can't be asked proves nothing about the machine: the include has logged why,
    and Setup goes on as on a machine with nothing to say. }
  if not OstrellAsk(Answer, Flags) then
  begin
    WriteResult('return', 'error');
    Decide('check-failed');
    WriteResult('reason', OstrellWhyNotAsked());
    Result := True;
    Exit;
  end;
  WriteResult('return', IntToStr(Answer));
  WriteResult('flags', Format('0x%.2x', [Flags]));
  WriteResult('tempdir', ExpandConstant('{tmp}'));

  { Older than Windows 2000 with Service Pack 3: refuse. The system comes first: its bit can
    stand beside any Firefox finding, and nothing else matters on a Windows that can't run the
    extension. Inno Setup 6 doesn't start on Windows that old at all; the check keeps an
    installer built with Inno Setup 5 right. }
  if (Flags and OstrellSystemUnsupported) <> 0 then
  begin
    Decide('refused-unsupported');
    SuppressibleMsgBox('Ostrell needs Windows 2000 with Service Pack 3, Windows XP or later.',
      mbCriticalError, MB_OK, IDOK);
    Exit;
  end;

  { A Firefox older than 1.5: the extension won't run in it until Firefox is updated. }
  if (Flags and OstrellBrowserTooOld) <> 0 then
  begin
#ifdef OstrellRefuseOldFirefox
    Decide('refused-too-old');
    SuppressibleMsgBox('Ostrell needs Firefox 1.5 or later. Update Firefox, then run Setup ' +
      'again.', mbCriticalError, MB_OK, IDOK);
    Exit;
#else
    Decide('warned-too-old');
    Log('Ostrell: Firefox is older than 1.5; installing all the same');
    SuppressibleMsgBox('The Firefox on this computer is older than 1.5. Ostrell will be ' +
      'installed, but the extension works only once Firefox has been updated.',
      mbInformation, MB_OK, IDOK);
#endif
  end;

  { The extension is already there: install the rest, leave out the extension's part. }
  if (Flags and OstrellExtensionInstalled) <> 0 then
  begin
    ExtensionPresent := True;
    Decide('left-out-extension');
  end;
  Result := True;
end;

procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then
    Decide('installed');
end;
