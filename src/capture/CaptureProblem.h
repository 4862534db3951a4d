#pragma once

// What went wrong with a capture or save file, as a code: the window words
// it (window/CaptureProblemText); capture/ keeps the system's own words for
// stderr beside it.

enum class CaptureProblem {
    None,
    DiskFull,
    QuotaExceeded,
    NoPermission,
    ReadOnlyFileSystem,
    IsFolder,
    NoFolder,
    NotAFolderInPath,
    NameTooLong,
    FileTooLarge,
    DiskError,
    TooManyLinks,
    WriteError,
    NotRegularFile,
    CannotCreateHere,
    ForeignLink, // another user's link in a shared folder
    NoFileName,
    NameNotInEncoding, // the name does not survive the system's encoding
    DeletedOrMoved,    // the recorded file's name no longer stands for it
    DiskTooSlow,       // the writer fell behind the data
    CannotCreateFile,  // a save: creating its temporary file failed
    SaveWriteFailed,   // a save: a write failed
    CannotFinishSave,  // a save: putting the file in place failed
};

// The problem errno stands for when writing a file.
CaptureProblem captureProblemOfErrno(int error);
