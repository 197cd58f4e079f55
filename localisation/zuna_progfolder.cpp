#include "localisation/zuna_progfolder.h"

#include "storage/zuna_fs.h"

bool ProgramFolderOf(const std::u16string& a_strProgramPath, std::u16string& a_strFolder)
{
    a_strFolder.clear();
    if (a_strProgramPath.size() < 4 || a_strProgramPath.size() >= kProgramPathMax)
        return false;
    const size_t nSlash = ZunaLastPathSeparator(a_strProgramPath);
    if (nSlash == std::u16string::npos || nSlash < 2)
        return false;
    a_strFolder = a_strProgramPath.substr(0, nSlash);
    return true;
}

bool GetProgramFolder(std::u16string& a_strFolder)
{
    a_strFolder.clear();
    std::u16string strProgram;
    return ZunaProgramPath(strProgram) && ProgramFolderOf(strProgram, a_strFolder);
}
