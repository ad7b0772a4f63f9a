/* Preloaded into the program by a test: the system refuses one step of writing a file whose path
 * holds the text of TOLVA_REFUSED_PATH, with the error number TOLVA_REFUSED_ERROR, whoever runs
 * the program (a read-only folder or file does not stop root). TOLVA_REFUSED_STEP names the step:
 *   "create"  making a file that does not exist yet (a read-only folder),
 *   "open"    opening one that exists for writing (a read-only file),
 *   "write"   writing into it (a full disk).
 * Files are opened through the C library's open() and fopen(), and written through write(), which
 * the C++ library's file streams call too. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

/* The descriptor whose writes fail, at the step "write". */
static int refusedDescriptor = -1;

static int isStep(const char* path, const char* step)
{
    const char* text = getenv("TOLVA_REFUSED_PATH");
    const char* chosen = getenv("TOLVA_REFUSED_STEP");
    return path && text && *text && chosen && strstr(path, text) && strcmp(chosen, step) == 0;
}

/* Whether opening the path (for writing, creating it when allowed) is refused; errno is set. */
static int refuses(const char* path, int creating)
{
    if (!isStep(path, "create") && !isStep(path, "open")) {
        return 0;
    }
    const int exists = access(path, F_OK) == 0;
    if ((creating && !exists && isStep(path, "create")) || (exists && isStep(path, "open"))) {
        const char* error = getenv("TOLVA_REFUSED_ERROR");
        errno = error ? atoi(error) : EACCES;
        return 1;
    }
    return 0;
}

static void watch(const char* path, int fd)
{
    if (fd >= 0 && isStep(path, "write")) {
        refusedDescriptor = fd;
    }
}

static int openFile(const char* name, const char* path, int flags, mode_t mode)
{
    int (*next)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, name);
    const int writing = (flags & O_ACCMODE) != O_RDONLY;
    if (writing && refuses(path, flags & O_CREAT)) {
        return -1;
    }
    const int fd = next(path, flags, mode);
    if (writing) {
        watch(path, fd);
    }
    return fd;
}

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = (mode_t)va_arg(arguments, int);
        va_end(arguments);
    }
    return openFile("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = (mode_t)va_arg(arguments, int);
        va_end(arguments);
    }
    return openFile("open64", path, flags, mode);
}

static FILE* openStream(const char* name, const char* path, const char* mode)
{
    FILE* (*next)(const char*, const char*) = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, name);
    const int writing = strpbrk(mode, "wa+") != NULL;
    if (writing && refuses(path, strpbrk(mode, "wa") != NULL)) {
        return NULL;
    }
    FILE* stream = next(path, mode);
    if (stream && writing) {
        watch(path, fileno(stream));
    }
    return stream;
}

FILE* fopen(const char* path, const char* mode)
{
    return openStream("fopen", path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    return openStream("fopen64", path, mode);
}

ssize_t write(int fd, const void* data, size_t size)
{
    static ssize_t (*next)(int, const void*, size_t);
    if (!next) {
        next = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    }
    if (fd >= 0 && fd == refusedDescriptor) {
        const char* error = getenv("TOLVA_REFUSED_ERROR");
        errno = error ? atoi(error) : ENOSPC;
        return -1;
    }
    return next(fd, data, size);
}

int close(int fd)
{
    static int (*next)(int);
    if (!next) {
        next = (int (*)(int))dlsym(RTLD_NEXT, "close");
    }
    if (fd == refusedDescriptor) {
        refusedDescriptor = -1;
    }
    return next(fd);
}

int fclose(FILE* stream)
{
    static int (*next)(FILE*);
    if (!next) {
        next = (int (*)(FILE*))dlsym(RTLD_NEXT, "fclose");
    }
    if (stream && fileno(stream) == refusedDescriptor) {
        refusedDescriptor = -1;
    }
    return next(stream);
}
