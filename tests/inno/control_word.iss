; control_word.iss: what the x87 rows of the Inno Setup tests stand on. Inside Setup it reads the
; x87 control word (msvcrt's _controlfp, in its portable form) before and after one call of the
; module, and writes both beside the module's answer to /RESULT=FILE:
;   return=0  flags=0x01  before=0x0009001F  after=0x0009001F
; Setup installs nothing and ends with exit status 1.
;
;   ISCC.exe /DOstrellDll=path\to\ostrellapi.dll control_word.iss

#ifndef OstrellDll
  #error give the module: ISCC /DOstrellDll=path\to\ostrellapi.dll control_word.iss
#endif

[Setup]
AppName=Ostrell control word
AppVersion=1.0.0
CreateAppDir=no
Uninstallable=no
OutputBaseFilename=ostrell-control-word

[Files]
Source: "{#OstrellDll}"; Flags: dontcopy

[Code]
function OstrellCompatibilityCheck(var Flags: Cardinal): Integer;
  external 'OstrellCompatibilityCheck@files:ostrellapi.dll stdcall delayload';

{ With a mask of 0 it changes nothing and answers the control word. }
function ControlFp(NewValue, Mask: Cardinal): Cardinal;
  external '_controlfp@msvcrt.dll cdecl';

procedure WriteResult(const Key, Value: String);
begin
  SaveStringToFile(ExpandConstant('{param:RESULT}'), Key + '=' + Value + #13#10, True);
end;

function InitializeSetup(): Boolean;
var
  Flags, Before, After: Cardinal;
  Answer: Integer;
begin
  Flags := 0;
  Before := ControlFp(0, 0);
  Answer := OstrellCompatibilityCheck(Flags);
  After := ControlFp(0, 0);
  WriteResult('return', IntToStr(Answer));
  WriteResult('flags', Format('0x%.2x', [Flags]));
  WriteResult('before', Format('0x%.8x', [Before]));
  WriteResult('after', Format('0x%.8x', [After]));
  Result := False;
end;
