#!/usr/bin/perl
# Reads a PE file's headers, export table and import tables straight from its bytes and prints
# them one fact a line, the same whatever binutils or LLVM is installed (their listings change
# wording from release to release). Perl is part of every Debian system. Usage:
# pe-headers.pl FILE. Lines, each a keyword and its values, numbers in decimal:
#   format PE32|PE32+        machine i386|amd64|0xNNNN     characteristics FLAG...
#   time-stamp SECONDS       image-base ADDRESS            subsystem-version MAJOR.MINOR
#   dll-characteristics FLAG...                            entry-point RVA
#   security-directory FILE_OFFSET BYTES                   (the Authenticode table; 0 0 if none)
#   section NAME RVA VIRTUAL_BYTES FILE_OFFSET FILE_BYTES FLAG...   (code, data, bss, writable)
#   export-directory RVA BYTES                             (0 0 if none)
#   export-module NAME       export-time SECONDS           export-ordinal-base N
#   export NAME ORDINAL RVA  import DLL FUNCTION (or DLL #ORDINAL)
#   import-addresses DLL RVA BYTES                         (the addresses the loader writes for
#                                                          the DLL's imports, the last 0 included)
#   import-address-directory RVA BYTES                     (0 0 if none)
#   relocation-directory RVA BYTES                         (0 0 if none)
#   relocation highlow|dir64|TYPE RVA                      (one a fixup; padding left out)
#   exception-directory RVA BYTES                          (0 0 if none)
#   function BEGIN END UNWIND                              (PE32+: one a function table entry)
use strict;
use warnings;

my $path = shift @ARGV or die "usage: pe-headers.pl FILE\n";
open(my $in, '<:raw', $path) or die "pe-headers: cannot open $path: $!\n";
my $bytes = do { local $/; <$in> };
close $in;

sub fail { die "pe-headers: $path: $_[0]\n" }
sub field {
    my ($format, $offset, $size) = @_;
    fail("truncated at $offset") if $offset < 0 || $offset + $size > length $bytes;
    return unpack($format, substr($bytes, $offset, $size));
}
sub u16 { field('v', $_[0], 2) }
sub u32 { field('V', $_[0], 4) }
sub u64 { field('Q<', $_[0], 8) }
sub text_at {
    my ($offset) = @_;
    my $end = index($bytes, "\0", $offset);
    fail("unterminated name at $offset") if $offset < 0 || $end < 0;
    return substr($bytes, $offset, $end - $offset);
}

fail('not an MZ file') unless length $bytes >= 64 && substr($bytes, 0, 2) eq 'MZ';
my $pe = u32(0x3c);
fail('no PE signature') unless field('a4', $pe, 4) eq "PE\0\0";
my $coff = $pe + 4;
my ($machine, $section_count, $time_stamp) = (u16($coff), u16($coff + 2), u32($coff + 4));
my ($optional_bytes, $characteristics) = (u16($coff + 16), u16($coff + 18));
my $optional = $coff + 20;
my $magic = u16($optional);
fail(sprintf('unknown optional header magic 0x%x', $magic)) unless $magic == 0x10b || $magic == 0x20b;
my $wide = $magic == 0x20b;

my %machines = (0x14c => 'i386', 0x8664 => 'amd64');
printf "format %s\n", $wide ? 'PE32+' : 'PE32';
printf "machine %s\n", $machines{$machine} // sprintf('0x%04x', $machine);
my %flags = (0x0001 => 'relocs-stripped', 0x0002 => 'executable',
             0x0020 => 'large-address-aware', 0x0100 => '32-bit', 0x2000 => 'dll');
print join(' ', 'characteristics',
           map { $flags{$_} } grep { $characteristics & $_ } sort { $a <=> $b } keys %flags), "\n";
print "time-stamp $time_stamp\n";
printf "image-base %d\n", $wide ? u64($optional + 24) : u32($optional + 28);
printf "subsystem-version %d.%d\n", u16($optional + 48), u16($optional + 50);
my %dll_flags = (0x0020 => 'high-entropy-va', 0x0040 => 'dynamic-base',
                 0x0080 => 'force-integrity', 0x0100 => 'nx-compat', 0x0200 => 'no-isolation',
                 0x0400 => 'no-seh', 0x0800 => 'no-bind', 0x1000 => 'appcontainer',
                 0x2000 => 'wdm-driver', 0x4000 => 'guard-cf', 0x8000 => 'terminal-server-aware');
my $dll_characteristics = u16($optional + 70);
print join(' ', 'dll-characteristics',
           map { $dll_flags{$_} } grep { $dll_characteristics & $_ }
           sort { $a <=> $b } keys %dll_flags), "\n";
print 'entry-point ', u32($optional + 16), "\n";

my $directories = $optional + ($wide ? 112 : 96);
my $directory_count = u32($optional + ($wide ? 108 : 92));
sub directory {
    my ($index) = @_;
    return (0, 0) if $index >= $directory_count;
    return (u32($directories + 8 * $index), u32($directories + 8 * $index + 4));
}
# The security directory alone holds a file offset, not an address.
my ($security_offset, $security_bytes) = directory(4);
print "security-directory $security_offset $security_bytes\n";

my @sections;
my $table = $optional + $optional_bytes;
for my $i (0 .. $section_count - 1) {
    my $at = $table + 40 * $i;
    my $name = field('Z8', $at, 8);
    my %section = (name => $name, size => u32($at + 8), rva => u32($at + 12),
                   file_bytes => u32($at + 16), offset => u32($at + 20),
                   flags => u32($at + 36));
    push @sections, \%section;
    my @kinds = grep { defined } ($section{flags} & 0x20 ? 'code' : undef),
        ($section{flags} & 0x40 ? 'data' : undef), ($section{flags} & 0x80 ? 'bss' : undef),
        ($section{flags} & 0x80000000 ? 'writable' : undef);
    printf "section %s %d %d %d %d %s\n", $name, @section{qw(rva size offset file_bytes)},
        join(' ', @kinds);
}

# Where an address of the loaded image lies in the file.
sub file_offset {
    my ($rva) = @_;
    for my $s (@sections) {
        my $extent = $s->{size} > $s->{file_bytes} ? $s->{size} : $s->{file_bytes};
        return $s->{offset} + $rva - $s->{rva} if $rva >= $s->{rva} && $rva < $s->{rva} + $extent;
    }
    fail(sprintf('address 0x%x lies in no section', $rva));
}

my ($export_rva, $export_bytes) = directory(0);
print "export-directory $export_rva $export_bytes\n";
if ($export_rva) {
    my $at = file_offset($export_rva);
    my ($base, $name_count) = (u32($at + 16), u32($at + 24));
    my ($functions, $names, $ordinals) = map { file_offset(u32($at + $_)) } 28, 32, 36;
    print 'export-module ', text_at(file_offset(u32($at + 12))), "\n";
    print 'export-time ', u32($at + 4), "\n";
    print "export-ordinal-base $base\n";
    for my $i (0 .. $name_count - 1) {
        my $index = u16($ordinals + 2 * $i);
        printf "export %s %d %d\n", text_at(file_offset(u32($names + 4 * $i))), $base + $index,
            u32($functions + 4 * $index);
    }
}

my ($import_rva) = directory(1);
if ($import_rva) {
    my $thunk_bytes = $wide ? 8 : 4;
    for (my $at = file_offset($import_rva); ; $at += 20) {
        my ($lookup, $name_rva, $address) = (u32($at), u32($at + 12), u32($at + 16));
        last unless $name_rva;
        my $dll = text_at(file_offset($name_rva));
        my $count = 0;
        for (my $thunk = file_offset($lookup || $address); ; $thunk += $thunk_bytes) {
            my $entry = $wide ? u64($thunk) : u32($thunk);
            last unless $entry;
            ++$count;
            my $by_ordinal = $wide ? $entry >> 63 : $entry >> 31;
            print "import $dll ",
                $by_ordinal ? '#' . ($entry & 0xffff) : text_at(file_offset($entry & 0x7fffffff) + 2),
                "\n";
        }
        printf "import-addresses %s %d %d\n", $dll, $address, ($count + 1) * $thunk_bytes;
    }
}
my ($iat_rva, $iat_bytes) = directory(12);
print "import-address-directory $iat_rva $iat_bytes\n";

# The base relocations: blocks of one page each, an 8-byte header (the page's address, the
# block's size) and 16-bit entries, the type in the top four bits; type 0 only pads a block.
my ($relocation_rva, $relocation_bytes) = directory(5);
print "relocation-directory $relocation_rva $relocation_bytes\n";
if ($relocation_rva) {
    my %types = (3 => 'highlow', 10 => 'dir64');
    my $at = file_offset($relocation_rva);
    my $end = $at + $relocation_bytes;
    while ($at < $end) {
        my ($page, $block_bytes) = (u32($at), u32($at + 4));
        fail("relocation block of $block_bytes bytes at $at")
            if $block_bytes < 8 || $block_bytes % 2 || $at + $block_bytes > $end;
        for (my $entry = $at + 8; $entry < $at + $block_bytes; $entry += 2) {
            my $value = u16($entry);
            next unless $value >> 12;
            printf "relocation %s %d\n", $types{$value >> 12} // $value >> 12,
                $page + ($value & 0xfff);
        }
        $at += $block_bytes;
    }
}

# The x86-64 function table: 12 bytes an entry, the function's first byte, the byte after
# its last, and its unwind information, each an address in the image.
my ($exception_rva, $exception_bytes) = directory(3);
print "exception-directory $exception_rva $exception_bytes\n";
if ($exception_rva && $wide) {
    fail("function table of $exception_bytes bytes") if $exception_bytes % 12;
    my $at = file_offset($exception_rva);
    for my $i (0 .. $exception_bytes / 12 - 1) {
        my ($begin, $end, $unwind) = map { u32($at + 12 * $i + $_) } 0, 4, 8;
        file_offset($unwind);
        print "function $begin $end $unwind\n";
    }
}
