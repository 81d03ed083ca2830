; ostrell.iss: an Inno Setup installer that asks ostrellapi.dll about this machine before it
; installs anything. It compiles as it is from the SDK's examples\inno folder (Inno Setup 6):
; the paths below reach the SDK's bin\ostrellapi.dll and README.md.
;
; The DLL is 32-bit, so Setup has to be a 32-bit process, which it is unless you ask for a
; 64-bit Setup program.

[Setup]
AppName=Ostrell
AppVersion=1.0.0
AppPublisher=Quenlow
DefaultDirName={autopf}\Ostrell
DisableProgramGroupPage=yes
OutputBaseFilename=ostrell-setup

[Files]
; Only for the check: with dontcopy it is never installed; the "files:" prefix in [Code] has
; Setup extract it to its temporary folder when the function is first called, and removes it
; at the end. Keep dontcopy entries before the others, so Setup gets to it without unpacking
; anything else first.
Source: "..\..\bin\ostrellapi.dll"; Flags: dontcopy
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
  reads. It returns 1 only when Windows is supported and no Firefox is registered. }
function OstrellCompatibilityCheck(var Flags: Cardinal): Integer;
  external 'OstrellCompatibilityCheck@files:ostrellapi.dll stdcall';

function InitializeSetup(): Boolean;
var
  Flags: Cardinal;
  Answer: Integer;
begin
  Result := True;
  Flags := 0;
  Answer := OstrellCompatibilityCheck(Flags);
  Log('OstrellCompatibilityCheck returned ' + IntToStr(Answer) + ', flags $' + IntToHex(Flags, 8));

  { Older than Windows 2000 with Service Pack 3: refuse. Recent Inno Setup versions don't start
    on Windows that old at all; the check keeps an installer built with an older one right. }
  if (Flags and SystemUnsupported) <> 0 then
  begin
    SuppressibleMsgBox('Ostrell needs Windows 2000 with Service Pack 3 or a later Windows.',
      mbCriticalError, MB_OK, IDOK);
    Result := False;
    Exit;
  end;

  { A Firefox older than 1.5: the extension won't run in it. Warn, and let the user decide. }
  if (Flags and BrowserTooOld) <> 0 then
  begin
    if SuppressibleMsgBox('The Firefox on this computer is older than 1.5, and the Ostrell ' +
      'extension does not work with it. Update Firefox before you use Ostrell.' + #13#10#13#10 +
      'Install Ostrell anyway?', mbError, MB_YESNO, IDNO) = IDNO then
    begin
      Result := False;
      Exit;
    end;
  end;

  { The extension is already there: offer to skip the installation. }
  if (Flags and ExtensionInstalled) <> 0 then
  begin
    if SuppressibleMsgBox('The Ostrell extension is already installed in Firefox.' + #13#10#13#10 +
      'Skip the installation?', mbConfirmation, MB_YESNO, IDYES) = IDYES then
      Result := False;
  end;
end;
