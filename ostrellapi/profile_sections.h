// The sections of profiles.ini and installs.ini that name profiles and installations, read from
// the file's own bytes in one pass, as Firefox reads them. The profile calls can't give every
// value's bytes whole (they read the file in the ANSI code page, and a double-byte one changes
// UTF-8 bytes), and asking them section by section makes a call's cost grow with the square of
// the number of profiles; one pass over the bytes does neither.
#pragma once

#include "narrow_string.h"

namespace ostrell {

// Where a value begins in the file; kNoValue when the section has no such key. No value begins
// at the file's first byte: a key and "=" come before it.
constexpr DWORD kNoValue = 0;

// The keys kept of a section: a [ProfileN]'s IsRelative, Path, Name and Default, an
// installation's Default (in the first place).
enum SectionKey : DWORD {
    kIsRelativeValue,
    kPathValue,
    kNameValue,
    kProfileDefaultValue,
    kKeptValues
};
constexpr SectionKey kDefaultValue = kIsRelativeValue;

struct Section {
    DWORD index;  // a [ProfileN]'s N, or kInstallationSection
    DWORD values[kKeptValues];
};
constexpr DWORD kInstallationSection = 0xFFFFFFFF;

// Records of a fixed layout, one after another in one growing block of the heap.
template <typename Record>
class RecordList {
public:
    // False, with the list unchanged, when no memory could be had.
    bool Append(const Record& record) {
        return bytes_.Append(reinterpret_cast<const char*>(&record), sizeof(Record));
    }
    DWORD Count() const { return static_cast<DWORD>(bytes_.Length() / sizeof(Record)); }
    Record& At(DWORD index) const {
        return reinterpret_cast<Record*>(const_cast<char*>(bytes_.Text()))[index];
    }

private:
    NarrowString bytes_;
};

// The file is read whole, up to 16 MiB, with one read into one block (a larger one is not read).
// Lines end at a carriage return or a line feed, and a zero byte ends the file. A line whose first
// byte is "#" or ";" is a comment; leading blanks and tabs are passed over. "[name]" with nothing
// but blanks after it begins a section (a name that holds "[" or is empty begins none, and the
// lines up to the next section belong to none). "key=value" sets the key, matched with its case, to
// the bytes after the first "=", as they are; a later value takes the place of an earlier one.
// Memory: the file and a byte, and 20 bytes a kept section (40 for a [ProfileN]): about
// 1,400 KiB for 10,000 profiles as Firefox writes them and 100 installations, 954 KiB of it the
// file.
class ProfileSections {
public:
    ProfileSections() = default;
    ProfileSections(const ProfileSections&) = delete;
    ProfileSections& operator=(const ProfileSections&) = delete;

    // Reads `file`: profiles.ini, whose installations are its sections named "Install..." and
    // which may hold [General] Version, or, with `installList`, installs.ini, every section of
    // which is an installation. A file that can't be opened has no sections. False when memory
    // for the sections can't be had: then nothing read is to be used.
    bool Read(const char* file, bool installList);

    // [Profile<index>], its keys gathered over every section of that name (kNoValue where none
    // has the key), or null past the last one that Firefox could reach: it reads Profile0 on and
    // stops at the first that is missing, so no index from the number of them on can be reached
    // (but for Profile0 to Profile19, of which the legacy default may be any).
    const Section* Profile(DWORD index) const;
    // The sections in the order of the file; installations have kInstallationSection.
    DWORD SectionCount() const { return sections_.Count(); }
    const Section& SectionAt(DWORD index) const { return sections_.At(index); }
    bool HasInstallations() const { return hasInstallations_; }
    // [General] has a Version: a profiles.ini that Firefox 67 or later wrote.
    bool HasVersion() const { return hasVersion_; }

    // The value that begins at `at`, ended by a zero byte.
    const char* Text(DWORD at) const { return bytes_.Get() + at; }

private:
    // The `length` bytes read, a line at a time, each line's end made a zero byte. False when
    // memory can't be had.
    bool Parse(DWORD length);
    // One line, without its line break, beginning at `at`. False when memory can't be had.
    bool TakeLine(DWORD at, DWORD length);
    bool BeginSection(const char* name, DWORD length);
    bool GatherProfiles();

    ScopedBuffer bytes_;  // the file, its lines ended by zero bytes: the values read
    RecordList<Section> sections_;
    // [Profile0] to [Profile<n-1>], for n [ProfileN] sections and at least 20, all zero before
    // they are gathered.
    ScopedBuffer profiles_;
    DWORD profileCount_ = 0;
    bool installList_ = false;
    bool inSection_ = false;  // the lines belong to the last of sections_
    bool inGeneral_ = false;
    bool hasInstallations_ = false;
    bool hasVersion_ = false;
};

}  // namespace ostrell
