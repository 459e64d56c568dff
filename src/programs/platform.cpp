#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
// windows.h first: shellapi.h builds on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

bool utf8_arguments(int &argc, char **&argv)
{
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return false;
    }
    // Kept for the program's life, as the start-up's own argv is.
    auto **utf8 = static_cast<char **>(std::calloc(static_cast<std::size_t>(count) + 1, sizeof(char *)));
    for (int i = 0; utf8 != nullptr && i < count; ++i) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        utf8[i] = length > 0 ? static_cast<char *>(std::malloc(static_cast<std::size_t>(length))) : nullptr;
        if (utf8[i] == nullptr) {
            LocalFree(wide);
            return false;
        }
        (void)WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8[i], length, nullptr, nullptr);
    }
    LocalFree(wide);
    if (utf8 == nullptr) {
        return false;
    }
    argc = count;
    argv = utf8;
    return true;
}

void set_binary_stdio()
{
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
}

int open_input(const char *name)
{
    // Names are UTF-8 inside the programs; Windows opens by wide names.
    const int wide_length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (wide_length <= 0) {
        errno = ENOENT;
        return -1;
    }
    auto *wide = static_cast<wchar_t *>(std::malloc(sizeof(wchar_t) * static_cast<std::size_t>(wide_length)));
    if (wide == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    (void)MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, wide_length);
    const int fd = _wopen(wide, _O_RDONLY | _O_BINARY);
    std::free(wide);
    return fd;
}

namespace {

long read_fd(int fd, char *buffer, std::size_t size)
{
    return _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30U)));
}

// Where a POSIX program is ended by SIGPIPE when its reader goes away, a
// Windows one gets EINVAL (the C runtime's word for ERROR_NO_DATA) or EPIPE
// from a write to its pipe; it ends the same way, quietly, with the status
// a POSIX shell gives a death by SIGPIPE (128 + 13).
constexpr int reader_gone_status = 141;

long write_fd(int fd, const char *bytes, std::size_t size)
{
    const int wrote = _write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30U)));
    if (wrote < 0 && (errno == EINVAL || errno == EPIPE) &&
        GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_PIPE) {
        std::_Exit(reader_gone_status);
    }
    return wrote;
}

// Without poll, every read may wait.
void wait_for_input(int /*fd*/)
{
}

} // namespace

int close_input(int fd)
{
    return _close(fd);
}

bool reads_at_offsets(int /*fd*/, std::uint64_t & /*offset*/)
{
    // Read in turn: a Windows descriptor has one offset, shared by threads.
    return false;
}

bool bytes_to_read(const char * /*name*/, std::uint64_t & /*bytes*/)
{
    return false;
}

long read_at(int /*fd*/, char * /*buffer*/, std::size_t /*size*/, std::uint64_t /*offset*/)
{
    errno = ESPIPE;
    return -1;
}

void seek_to_end(int /*fd*/)
{
}

bool is_standard_output(int fd)
{
    const auto handle = [](int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); };
    BY_HANDLE_FILE_INFORMATION in{};
    BY_HANDLE_FILE_INFORMATION out{};
    if (GetFileType(handle(1)) != FILE_TYPE_DISK || GetFileInformationByHandle(handle(fd), &in) == 0 ||
        GetFileInformationByHandle(handle(1), &out) == 0) {
        return false;
    }
    return in.dwVolumeSerialNumber == out.dwVolumeSerialNumber && in.nFileIndexHigh == out.nFileIndexHigh &&
           in.nFileIndexLow == out.nFileIndexLow && _telli64(fd) < _filelengthi64(fd);
}

void reserve_standard_descriptors()
{
}

bool would_wait(int fd)
{
    // A file never makes a read wait; a pipe does when it is empty and its
    // writer is still there; a console, as far as can be told, always may.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
        return false;
    case FILE_TYPE_PIPE: {
        DWORD available = 0;
        return PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) != 0 && available == 0;
    }
    default:
        return true;
    }
}

void wait_for_output(int /*fd*/)
{
}

bool is_pipe(int fd)
{
    return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_PIPE;
}

void grow_pipe(int /*fd*/, int /*size*/)
{
}

#else

bool utf8_arguments(int & /*argc*/, char **& /*argv*/)
{
    return true;
}

void set_binary_stdio()
{
}

int open_input(const char *name)
{
    return ::open(name, O_RDONLY | O_CLOEXEC);
}

namespace {

long read_fd(int fd, char *buffer, std::size_t size)
{
    return static_cast<long>(::read(fd, buffer, size));
}

long write_fd(int fd, const char *bytes, std::size_t size)
{
    return static_cast<long>(::write(fd, bytes, size));
}

void wait_for_input(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    (void)::poll(&ready, 1, -1);
}

} // namespace

int close_input(int fd)
{
    return ::close(fd);
}

bool reads_at_offsets(int fd, std::uint64_t &offset)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) {
        return false;
    }
    offset = static_cast<std::uint64_t>(at);
    return true;
}

bool bytes_to_read(const char *name, std::uint64_t &bytes)
{
    struct stat status {};
    const bool is_stdin = std::strcmp(name, "-") == 0;
    if ((is_stdin ? ::fstat(0, &status) : ::stat(name, &status)) != 0) {
        bytes = 0;
        return true;
    }
    if (!S_ISREG(status.st_mode)) {
        return false;
    }
    const off_t at = is_stdin ? ::lseek(0, 0, SEEK_CUR) : 0;
    if (at < 0) {
        return false;
    }
    bytes = status.st_size > at ? static_cast<std::uint64_t>(status.st_size - at) : 0;
    return true;
}

long read_at(int fd, char *buffer, std::size_t size, std::uint64_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}

void seek_to_end(int fd)
{
    (void)::lseek(fd, 0, SEEK_END);
}

bool is_standard_output(int fd)
{
    struct stat in {};
    struct stat out {};
    return ::fstat(fd, &in) == 0 && ::fstat(1, &out) == 0 && S_ISREG(in.st_mode) && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino && ::lseek(fd, 0, SEEK_CUR) < in.st_size;
}

void reserve_standard_descriptors()
{
    // Opened the other way round, so that using one fails with EBADF as
    // the closed descriptor would have.
    const int modes[] = {O_WRONLY, O_RDONLY, O_RDONLY};
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int opened = ::open("/dev/null", modes[fd]);
            if (opened >= 0 && opened != fd) {
                (void)::close(opened);
            }
        }
    }
}

bool would_wait(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 0;
}

void wait_for_output(int fd)
{
    pollfd ready{fd, POLLOUT, 0};
    (void)::poll(&ready, 1, -1);
}

bool is_pipe(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

void grow_pipe(int fd, int size)
{
#ifdef F_SETPIPE_SZ
    if (is_pipe(fd)) {
        (void)::fcntl(fd, F_SETPIPE_SZ, size);
    }
#else
    (void)fd;
    (void)size;
#endif
}

#endif

long read_some(int fd, char *buffer, std::size_t size)
{
    for (;;) {
        const long got = read_fd(fd, buffer, size);
        if (got >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return got;
        }
        if (errno != EINTR) {
            wait_for_input(fd);
        }
    }
}

int write_all(int fd, const char *bytes, std::size_t size)
{
    while (size > 0) {
        errno = 0;
        const long wrote = write_fd(fd, bytes, size);
        if (wrote > 0) {
            bytes += wrote;
            size -= static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_for_output(fd);
        } else if (wrote == 0 || errno != EINTR) {
            // A write of nothing with errno unset still failed: say so.
            return errno != 0 ? errno : EIO;
        }
    }
    return 0;
}
