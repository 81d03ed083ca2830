; include_checks.iss: what the include's OstrellAsk leaves when the module can't be asked, seen
; inside Setup. Compiled with the include and a DLL that is not the module, it calls OstrellAsk
; with Answer and Flags holding other values first, and writes what came back to /RESULT=FILE:
;   asked=no  answer=-1  flags=0x00
; Setup installs nothing and ends with exit status 1.
;
;   ISCC.exe /DOstrellInclude=path\to\inno\OstrellCompatibility.iss
;            /DOstrellDll=path\to\not-the-module.dll include_checks.iss

#ifndef OstrellInclude
  #error give the include: ISCC /DOstrellInclude=path\to\OstrellCompatibility.iss include_checks.iss
#endif
#include OstrellInclude

[Setup]
AppName=Ostrell include checks
AppVersion=1.0.0
CreateAppDir=no
Uninstallable=no
OutputBaseFilename=ostrell-include-checks

[Code]
procedure WriteResult(const Key, Value: String);
begin
  SaveStringToFile(ExpandConstant('{param:RESULT}'), Key + '=' + Value + #13#10, True);
end;

function InitializeSetup(): Boolean;
var
  Answer: Integer;
  Flags: Cardinal;
begin
  Answer := 7;
  Flags := $55;
  if OstrellAsk(Answer, Flags) then
    WriteResult('asked', 'yes')
  else
    WriteResult('asked', 'no');
  WriteResult('answer', IntToStr(Answer));
  WriteResult('flags', Format('0x%.2x', [Flags]));
  Result := False;
end;
