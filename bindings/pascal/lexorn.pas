{ lexorn.pas -- the Lexorn library for Free Pascal, Lazarus and Delphi.

    uses lexorn;
    ...
    if LexornAppendFromFile('words.txt') <> 1 then Halt(1);
    LexornAppendEntry('kiwi');
    LexornSort;
    LexornUnique;
    WriteLn(MakeLexorn('words.ini', ''), ' entries');

  The functions are the library's own, declared cdecl (Delphi's default for
  external functions is register, and stdcall is common on Windows), and
  linked by name from Lexorn.dll on Windows and liblexorn.so elsewhere.  Their
  Pascal names carry the library's name so that they do not hide the
  System unit's Append.  Text is PAnsiChar: 8-bit bytes, no conversion, so
  pass RawByteString or AnsiString values in the code page the word files
  use.  Every function returns the library's 32-bit result code; see
  lexorn.h for each one. }
unit lexorn;

{$IFDEF FPC}
{$MODE DELPHI}
{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  LexornLibrary = 'Lexorn.dll';
{$ELSE}
  LexornLibrary = 'lexorn';
{$ENDIF}

{ 1 when the word file was read whole; 0 when it cannot be read. }
function LexornAppendFromFile(Path: PAnsiChar): Int32; cdecl;
  external LexornLibrary name 'appendFromFile';
{ 1; 0 when memory runs out. }
function LexornAppend(Text: PAnsiChar): Int32; cdecl;
  external LexornLibrary name 'append';
function LexornClear: Int32; cdecl; external LexornLibrary name 'clear';
function LexornUnique: Int32; cdecl; external LexornLibrary name 'unique';
function LexornSort: Int32; cdecl; external LexornLibrary name 'sort';
{ Entries written; 0 when none begins with Prefix (no file touched); -1
  when the list is empty or the file cannot be written. }
function MakeLexorn(Path, Prefix: PAnsiChar): Int32; cdecl;
  external LexornLibrary name 'makeLexorn';

{ Appends Entry byte for byte.  False, with nothing added, when it holds a
  NUL byte (the library would see only the bytes before it) or when memory
  runs out. }
function LexornAppendEntry(const Entry: RawByteString): Boolean;

implementation

function LexornAppendEntry(const Entry: RawByteString): Boolean;
begin
  if Pos(#0, Entry) > 0 then
    Result := False
  else
    Result := LexornAppend(PAnsiChar(Entry)) = 1;
end;

end.
