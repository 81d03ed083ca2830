; OstrellCompatibility.iss - asks ostrellapi.dll, from an Inno Setup 5.6 or 6 script (and a
; 64-bit Setup of Inno Setup 7), whether this machine can take the Ostrell extension.
;
; Usage, anywhere before the script's own [Code] uses it:
;
;   #define OstrellDll "C:\path\to\sdk\bin\ostrellapi.dll"   ; optional, see below
;   #include "C:\path\to\sdk\inno\OstrellCompatibility.iss"
;
;   [Code]
;   function InitializeSetup(): Boolean;
;   var
;     Answer: Integer;
;     Flags: Cardinal;
;   begin
;     Result := True;
;     if not OstrellAsk(Answer, Flags) then
;       Exit;  { could not ask: logged; decide on your own }
;     if (Flags and OstrellSystemUnsupported) <> 0 then
;     begin
;       SuppressibleMsgBox('This version of Windows is not supported.', mbCriticalError,
;         MB_OK, IDOK);
;       Result := False;
;     end;
;   end;
;
; OstrellDll is the DLL to pack, a path on the machine that runs the compiler, as for Source:
; a relative path is taken from the folder of the script being compiled. Without it the include
; packs the SDK's own module beside it: ..\bin\ostrellapi.dll, or ..\bin\x64\ostrellapi.dll when
; the script defines OstrellSetup64 (a 64-bit Setup, SetupArchitecture=x64 of Inno Setup 7: a
; process loads only modules of its own architecture). Inno Setup 5 and 6 build 32-bit Setups
; only, in 64-bit install mode too: with them, OstrellSetup64 stops the build with a message
; (leave it out; the 32-bit module reads both registry views).
;
; The DLL goes into [Files] with dontcopy: it is packed but never installed. Setup extracts it to
; its temporary folder {tmp} at the first call, loads it from there by its full path, and removes
; it when it ends. The declaration is delayload, so a DLL that can't be loaded or lacks the export
; raises an exception at the call, which OstrellAsk catches, instead of stopping Setup with a
; run-time error before the script runs.
;
; function OstrellAsk(var Answer: Integer; var Flags: Cardinal): Boolean;
;   True when the module answered: Answer is its return value (1 only when Windows is supported
;   and no Firefox is registered, else 0) and Flags its flag word. False when it could not be
;   asked (Answer -1, Flags 0). Either way one line starting "Ostrell:" goes to Setup's log
;   (/LOG): the answer, or "could not ask" and why (what OstrellWhyNotAsked says, then the
;   exception's message). It shows nothing.
;
; function OstrellWhyNotAsked(): String;
;   After OstrellAsk returned False: why, read from the file Setup extracted ("ostrellapi.dll is
;   not a module for this installer's architecture (it is the 64-bit one): ...", "this is the
;   MSI action DLL, ostrellmsi.dll, not ostrellapi.dll: ...", or damaged, blocked, removed).
;
; The bits of the flag word (several can be set at once: test bits, never compare the word):
;   OstrellBrowserRegistered  $01  Firefox is registered (machine or user registry)
;   OstrellExtensionInstalled $02  the extension is installed; asked only when registered
;   OstrellSystemUnsupported  $08  older than Windows 2000 with Service Pack 3
;   OstrellBrowserTooOld      $10  the registered Firefox is older than 1.5

#ifndef OSTRELL_COMPATIBILITY_ISS
#define OSTRELL_COMPATIBILITY_ISS

#ifndef OstrellDll
  #ifdef OstrellSetup64
    #define OstrellDll AddBackslash(ExtractFilePath(__PATHFILENAME__)) + "..\bin\x64\ostrellapi.dll"
  #else
    #define OstrellDll AddBackslash(ExtractFilePath(__PATHFILENAME__)) + "..\bin\ostrellapi.dll"
  #endif
#endif

; Inno Setup 5 and 6 build a 32-bit Setup only, also with ArchitecturesInstallIn64BitMode, and
; such a Setup can't load the 64-bit module: OstrellSetup64 there would pack a DLL that is never
; asked. The build stops instead, naming what it would have packed.
#ifdef OstrellSetup64
  #if Ver < EncodeVer(7, 0, 0)
    #pragma error "OstrellSetup64 is for a 64-bit Setup (SetupArchitecture=x64, Inno Setup 7). The Setup of Inno Setup " + Str(Ver >> 24) + " is a 32-bit process, also in 64-bit install mode, and can't load the 64-bit " + OstrellDll + ": leave out OstrellSetup64, and the 32-bit bin\ostrellapi.dll is packed, which reads both registry views"
  #endif
#endif

; The module given is read as the compiler runs: its version resource's OstrellModule names the
; file and its architecture ("ostrellapi.dll 64-bit"). The 64-bit module where a 32-bit Setup
; loads one (Inno Setup 5 and 6), the 32-bit one in a 64-bit Setup, and ostrellmsi.dll, the
; Windows Installer custom action, stop the build with a message that names the file to give:
; each would be packed and never asked. A file without that value (another DLL, or a module of
; SDK 1.0.0) is packed as before. A script that packs a wrong module on purpose defines
; OstrellNoModuleCheck. A relative OstrellDll is read from the folder of the script compiled.
#ifndef OstrellNoModuleCheck
  #if Copy(OstrellDll, 2, 1) == ":" || Copy(OstrellDll, 1, 1) == "\"
    #define OstrellDllFile OstrellDll
  #else
    #define OstrellDllFile AddBackslash(SourcePath) + OstrellDll
  #endif
  #if FileExists(OstrellDllFile)
    #define OstrellModuleKind GetStringFileInfo(OstrellDllFile, "OstrellModule")
    #if Pos("ostrellmsi.dll", OstrellModuleKind) == 1
      #pragma error OstrellDll + " given is ostrellmsi.dll, the Windows Installer custom action, not ostrellapi.dll: give the SDK's bin\ostrellapi.dll"
    #endif
    #ifdef OstrellSetup64
      #if OstrellModuleKind == "ostrellapi.dll 32-bit"
        #pragma error OstrellDll + " given is the 32-bit module; a 64-bit Setup (OstrellSetup64) needs the 64-bit one, the SDK's bin\x64\ostrellapi.dll"
      #endif
    #else
      #if OstrellModuleKind == "ostrellapi.dll 64-bit"
        #pragma error OstrellDll + " given is the 64-bit module; the Setup of Inno Setup " + Str(Ver >> 24) + " is a 32-bit process and needs the 32-bit one, the SDK's bin\ostrellapi.dll"
      #endif
    #endif
  #endif
#endif

[Files]
; Keep dontcopy entries before the others: with SolidCompression=yes, Setup would have to
; decompress every file listed before it first.
Source: "{#OstrellDll}"; DestName: "ostrellapi.dll"; Flags: dontcopy

[Code]
const
  OstrellBrowserRegistered  = $01;
  OstrellExtensionInstalled = $02;
  OstrellSystemUnsupported  = $08;
  OstrellBrowserTooOld      = $10;

{ int __stdcall OstrellCompatibilityCheck(CompatibilityFlags* flags), exported undecorated. A var
  Cardinal is passed as a pointer to a 32-bit word, which the DLL writes once and never reads. }
function OstrellCompatibilityCheck(var Flags: Cardinal): Integer;
  external 'OstrellCompatibilityCheck@files:ostrellapi.dll stdcall delayload';

{ Why the module packed could not be asked, read from the file Setup extracted: the PE header's
  machine field tells a module of the other architecture, the export name OstrellCompatibility-
  Action the MSI action DLL. }
function OstrellWhyNotAsked(): String;
var
  Image: AnsiString;
  Header, Machine: Integer;
begin
  Result := 'ostrellapi.dll could not be loaded or has no OstrellCompatibilityCheck: the file is ' +
    'damaged, was removed or blocked by an anti-virus program or a policy, or is not the module';
  if not LoadStringFromFile(ExpandConstant('{tmp}\ostrellapi.dll'), Image) then
  begin
    Result := 'ostrellapi.dll is not in Setup''s temporary folder: removed, or never extracted';
    Exit;
  end;
  if (Length(Image) < 64) or (Copy(Image, 1, 2) <> 'MZ') then
    Exit;
  Header := Ord(Image[61]) + Ord(Image[62]) * 256 + Ord(Image[63]) * 65536;
  if Length(Image) < Header + 6 then
    Exit;
  Machine := Ord(Image[Header + 5]) + Ord(Image[Header + 6]) * 256;
#ifdef OstrellSetup64
  if Machine = $014C then
    Result := 'ostrellapi.dll is not a module for this installer''s architecture (it is the ' +
      '32-bit one): a 64-bit Setup needs the SDK''s bin\x64\ostrellapi.dll'
#else
  if Machine = $8664 then
    Result := 'ostrellapi.dll is not a module for this installer''s architecture (it is the ' +
      '64-bit one): Setup is a 32-bit process and needs the SDK''s bin\ostrellapi.dll'
#endif
  else if Machine = $AA64 then
    Result := 'ostrellapi.dll is not a module for this installer''s architecture (it is an ' +
      'ARM64 one): give the SDK''s bin\ostrellapi.dll'
  else if Pos('OstrellCompatibilityAction', Image) > 0 then
    Result := 'this is the MSI action DLL, ostrellmsi.dll, not ostrellapi.dll: give the SDK''s ' +
      'bin\ostrellapi.dll';
end;

function OstrellAsk(var Answer: Integer; var Flags: Cardinal): Boolean;
begin
  Answer := -1;
  Flags := 0;
  try
    Answer := OstrellCompatibilityCheck(Flags);
    Result := True;
    Log('Ostrell: OstrellCompatibilityCheck returned ' + IntToStr(Answer) + ', flags ' +
      Format('0x%.2x', [Flags]));
  except
    { The DLL is damaged or was removed after Setup unpacked it (an anti-virus program), or it
      is not the module. }
    Answer := -1;
    Flags := 0;
    Result := False;
    Log('Ostrell: could not ask ostrellapi.dll: ' + OstrellWhyNotAsked() + ' (' +
      GetExceptionMessage + ')');
  end;
end;

#endif
