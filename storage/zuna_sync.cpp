#include "storage/zuna_sync.h"

#include "storage/zuna_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int ZunaSyncFolderOf(const std::string& a_strPath)
{
    const size_t nSlash = a_strPath.rfind('/');
    const std::string strFolder = nSlash == std::string::npos ? std::string(".")
                                  : nSlash == 0               ? std::string("/")
                                                              : a_strPath.substr(0, nSlash);
    int fd;
    do
        fd = ::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    int nError = 0;
    if (::fsync(fd) != 0)
        nError = errno;
    ::close(fd);
    // Some file systems cannot flush a folder; their names are as durable as they get.
    return nError == EINVAL || nError == EROFS ? 0 : nError;
}

std::u16string ZunaErrnoText(int a_nErrno)
{
    return ZunaUtf8ToU16(std::strerror(a_nErrno));
}
