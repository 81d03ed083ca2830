// Files of the stand-in's machine as CreateFileA, CreateFileW, GetFileSize, ReadFile and
// CloseHandle (standin_files.cpp) see them. Machine::File, FileAt and Folder fill them.
#pragma once

#include <string>

namespace standin {

// A file as the file calls see it. An open handle reads the file as it was when it was opened,
// from its start on, each ReadFile going on where the one before it stopped: a file that
// vanishes or changes while it is open (through Machine::onEveryCall) is read on as it was, as
// on Windows, where read sharing keeps other programs from writing or deleting it.
struct FileState {
    std::string bytes;
    // Another program holds it open for writing: an open that doesn't share writing fails. The
    // profile calls still read it (they share reading and writing).
    bool heldForWriting = false;
    // A folder by this name: CreateFileA fails, as it does for a folder unless asked with
    // FILE_FLAG_BACKUP_SEMANTICS, and the profile calls find no file; `bytes` is not read.
    bool folder = false;
    bool sizeQueryFails = false;  // GetFileSize gives 0xFFFFFFFF
    long reportedSize = -1;       // what GetFileSize gives instead of the true size; -1: the size
    long readPlaces = -1;         // each ReadFile places at most this many bytes; -1: all asked for
    bool readReportsFailure = false;  // ReadFile returns FALSE, whatever it placed
    // A read error at this offset (-1: none): a ReadFile that would read past it places the
    // bytes before it and returns FALSE, and one that begins there places none and returns FALSE.
    long readFailsAt = -1;
};

}  // namespace standin
