/* Fault injection for tests, loaded with LD_PRELOAD into a program under test.
 *
 * Only calls on regular files count (standard output, pipes and terminals do not); a close
 * counts only for a descriptor open for writing.
 *
 *   ZUNA_FAULT=write:N   the N-th write (write/pwrite) fails with EIO and writes nothing
 *   ZUNA_FAULT=fsync:N   the N-th fsync/fdatasync/syncfs fails with EIO (fsync:all: every one)
 *   ZUNA_FAULT=close:N   the N-th close releases the descriptor but reports EIO
 *   ZUNA_FAULT=kill:N    the process is killed (SIGKILL) instead of making the N-th write
 *   ZUNA_FAULT=unlink:N  the process is killed instead of removing a file the N-th time
 *   ZUNA_FAULT=truncate:N      the N-th ftruncate fails with EIO and changes nothing
 *   ZUNA_FAULT=killtruncate:N  the process is killed instead of making the N-th ftruncate
 *   ZUNA_FAULT_COUNT=F   at exit, "writes fsyncs closes truncates" are written to the file F
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static long g_writes, g_fsyncs, g_closes;
static long g_failWrite, g_failFsync, g_failClose, g_killWrite, g_killUnlink, g_unlinks;
static long g_truncates, g_failTruncate, g_killTruncate;

static void LoadSettings(void)
{
    static int s_loaded;
    if (s_loaded)
        return;
    s_loaded = 1;
    const char* pszFault = getenv("ZUNA_FAULT");
    if (pszFault == NULL)
        return;
    const char* pszColon = strchr(pszFault, ':');
    if (pszColon == NULL)
        return;
    /* -1: every call of the kind. */
    const long n = strcmp(pszColon + 1, "all") == 0 ? -1 : strtol(pszColon + 1, NULL, 10);
    const size_t nKind = (size_t)(pszColon - pszFault);
    if (nKind == 5 && strncmp(pszFault, "write", 5) == 0)
        g_failWrite = n;
    else if (nKind == 5 && strncmp(pszFault, "fsync", 5) == 0)
        g_failFsync = n;
    else if (nKind == 5 && strncmp(pszFault, "close", 5) == 0)
        g_failClose = n;
    else if (nKind == 4 && strncmp(pszFault, "kill", 4) == 0)
        g_killWrite = n;
    else if (nKind == 6 && strncmp(pszFault, "unlink", 6) == 0)
        g_killUnlink = n;
    else if (nKind == 8 && strncmp(pszFault, "truncate", 8) == 0)
        g_failTruncate = n;
    else if (nKind == 12 && strncmp(pszFault, "killtruncate", 12) == 0)
        g_killTruncate = n;
}

static int IsRegular(int a_fd)
{
    struct stat st;
    return fstat(a_fd, &st) == 0 && S_ISREG(st.st_mode);
}

static void* Next(const char* a_pszName)
{
    return dlsym(RTLD_NEXT, a_pszName);
}

/* 1 when this write is to fail (errno set), 0 when it goes ahead. */
static int CountWrite(int a_fd)
{
    LoadSettings();
    if (!IsRegular(a_fd))
        return 0;
    ++g_writes;
    if (g_writes == g_killWrite)
        raise(SIGKILL);
    if (g_writes == g_failWrite)
    {
        errno = EIO;
        return 1;
    }
    return 0;
}

ssize_t write(int a_fd, const void* a_pBuf, size_t a_nCount)
{
    static ssize_t (*s_pfn)(int, const void*, size_t);
    if (s_pfn == NULL)
        s_pfn = (ssize_t(*)(int, const void*, size_t))Next("write");
    if (CountWrite(a_fd))
        return -1;
    return s_pfn(a_fd, a_pBuf, a_nCount);
}

ssize_t pwrite(int a_fd, const void* a_pBuf, size_t a_nCount, off_t a_nOffset)
{
    static ssize_t (*s_pfn)(int, const void*, size_t, off_t);
    if (s_pfn == NULL)
        s_pfn = (ssize_t(*)(int, const void*, size_t, off_t))Next("pwrite");
    if (CountWrite(a_fd))
        return -1;
    return s_pfn(a_fd, a_pBuf, a_nCount, a_nOffset);
}

ssize_t pwrite64(int a_fd, const void* a_pBuf, size_t a_nCount, off_t a_nOffset)
{
    static ssize_t (*s_pfn)(int, const void*, size_t, off_t);
    if (s_pfn == NULL)
        s_pfn = (ssize_t(*)(int, const void*, size_t, off_t))Next("pwrite64");
    if (CountWrite(a_fd))
        return -1;
    return s_pfn(a_fd, a_pBuf, a_nCount, a_nOffset);
}

static int CountFsync(int a_fd)
{
    LoadSettings();
    if (!IsRegular(a_fd))
        return 0;
    if (++g_fsyncs == g_failFsync || g_failFsync == -1)
    {
        errno = EIO;
        return 1;
    }
    return 0;
}

int fsync(int a_fd)
{
    static int (*s_pfn)(int);
    if (s_pfn == NULL)
        s_pfn = (int (*)(int))Next("fsync");
    if (CountFsync(a_fd))
        return -1;
    return s_pfn(a_fd);
}

int fdatasync(int a_fd)
{
    static int (*s_pfn)(int);
    if (s_pfn == NULL)
        s_pfn = (int (*)(int))Next("fdatasync");
    if (CountFsync(a_fd))
        return -1;
    return s_pfn(a_fd);
}

int syncfs(int a_fd)
{
    static int (*s_pfn)(int);
    if (s_pfn == NULL)
        s_pfn = (int (*)(int))Next("syncfs");
    if (CountFsync(a_fd))
        return -1;
    return s_pfn(a_fd);
}

int close(int a_fd)
{
    static int (*s_pfn)(int);
    if (s_pfn == NULL)
        s_pfn = (int (*)(int))Next("close");
    LoadSettings();
    int bFail = 0;
    if (IsRegular(a_fd))
    {
        const int nFlags = fcntl(a_fd, F_GETFL);
        if (nFlags >= 0 && (nFlags & O_ACCMODE) != O_RDONLY && ++g_closes == g_failClose)
            bFail = 1;
    }
    const int nResult = s_pfn(a_fd);
    if (bFail)
    {
        errno = EIO;
        return -1;
    }
    return nResult;
}

static void CountUnlink(void)
{
    LoadSettings();
    if (++g_unlinks == g_killUnlink)
        raise(SIGKILL);
}

int unlink(const char* a_pszPath)
{
    static int (*s_pfn)(const char*);
    if (s_pfn == NULL)
        s_pfn = (int (*)(const char*))Next("unlink");
    CountUnlink();
    return s_pfn(a_pszPath);
}

int unlinkat(int a_dirFd, const char* a_pszPath, int a_nFlags)
{
    static int (*s_pfn)(int, const char*, int);
    if (s_pfn == NULL)
        s_pfn = (int (*)(int, const char*, int))Next("unlinkat");
    CountUnlink();
    return s_pfn(a_dirFd, a_pszPath, a_nFlags);
}

/* 1 when this ftruncate is to fail (errno set), 0 when it goes ahead. */
static int CountTruncate(int a_fd)
{
    LoadSettings();
    if (!IsRegular(a_fd))
        return 0;
    ++g_truncates;
    if (g_truncates == g_killTruncate)
        raise(SIGKILL);
    if (g_truncates == g_failTruncate)
    {
        errno = EIO;
        return 1;
    }
    return 0;
}

int ftruncate(int a_fd, off_t a_nLength)
{
    static int (*s_pfn)(int, off_t);
    if (s_pfn == NULL)
        s_pfn = (int (*)(int, off_t))Next("ftruncate");
    if (CountTruncate(a_fd))
        return -1;
    return s_pfn(a_fd, a_nLength);
}

int ftruncate64(int a_fd, off_t a_nLength)
{
    static int (*s_pfn)(int, off_t);
    if (s_pfn == NULL)
        s_pfn = (int (*)(int, off_t))Next("ftruncate64");
    if (CountTruncate(a_fd))
        return -1;
    return s_pfn(a_fd, a_nLength);
}

__attribute__((destructor)) static void WriteCounts(void)
{
    const char* pszFile = getenv("ZUNA_FAULT_COUNT");
    if (pszFile == NULL)
        return;
    FILE* pOut = fopen(pszFile, "w");
    if (pOut == NULL)
        return;
    fprintf(pOut, "%ld %ld %ld %ld\n", g_writes, g_fsyncs, g_closes, g_truncates);
    fclose(pOut);
}
