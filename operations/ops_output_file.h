// A disk file written under a temporary name beside its target and put in the target's place
// only once it is complete, so that a failure never destroys or truncates a file that was
// there before.
#pragma once

#include "storage/zuna_file.h"

#include <string>

class COutputFile
{
public:
    COutputFile() = default;
    ~COutputFile() { Discard(); }
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Creates the temporary file beside a_strTarget (a UTF-8 disk path). An existing target
    // is held with a write lock until Commit or Discard, so a file another opener holds (an
    // open image) is refused rather than replaced. False with the reason (zuna_fs.h code) in
    // GetLastErrno.
    bool Create(const std::string& a_strTarget);
    // The temporary file, open for writing after Create.
    CZUNA_File& File() { return m_file; }
    // Pushes the data to the disk, closes the file and renames it over the target. On failure
    // the temporary file is removed and the target stays as it was.
    bool Commit();
    // Removes the temporary file; the target stays as it was. Harmless when nothing is open.
    void Discard();

    int GetLastErrno() const { return m_nLastErrno; }
    // The system's text for why the last Create or Commit failed (a lock conflict reads as
    // the file being in use by another program).
    const std::u16string& GetLastErrorText() const { return m_strLastError; }

private:
    void Fail(int a_nErrno);
    void Fail(const CZUNA_File& a_file);

    CZUNA_File m_file;
    CZUNA_File m_target; // the existing target, locked
    std::string m_strTarget;
    std::string m_strTemp;
    int m_nLastErrno = 0;
    std::u16string m_strLastError;
};

// Creates a new, empty file beside a_strTarget with a name no one else uses and returns its
// path; empty when none could be made, with the system's failure code in *a_pError. With
// a_pOpen the file is left open there for writing (with the permissions the user's mask
// gives new files), which spares opening it again.
std::string CreateTempBeside(const std::string& a_strTarget, int* a_pError = nullptr,
                             CZUNA_File* a_pOpen = nullptr);
