/*
 * Keeps one descriptor open behind a fixed path, in memory or in a temporary file, and rewrites
 * the content in place for each input.
 */
#include "fuzzinput.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace mixscribe::fuzz {

InputFile::InputFile(const char *name)
{
#if defined(__linux__)
    m_fd = memfd_create(name, MFD_CLOEXEC);
    if (m_fd >= 0)
        m_path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
#endif
    // Also taken on Linux when memfd_create fails and leaves -1.
    if (m_fd < 0) {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/fuzz-" + name + "-XXXXXX";
        m_fd = mkstemp(pattern.data());
        if (m_fd < 0) {
            std::perror("fuzz input file");
            std::abort();
        }
        m_path = QString::fromLocal8Bit(pattern);
        m_unlink = true;
    }
}

InputFile::~InputFile()
{
    if (m_unlink)
        unlink(m_path.toLocal8Bit().constData());
    if (m_fd >= 0)
        close(m_fd);
}

void InputFile::assign(const uint8_t *data, size_t size)
{
    // Without this, 4 bytes written after an input of 10 would keep 6 old ones at the end.
    if (ftruncate(m_fd, 0) != 0) {
        std::perror("fuzz input file");
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        // May write less than asked, so the loop resumes at done, which is both source and file
        // offset.
        const ssize_t n = pwrite(m_fd, data + done, size - done, off_t(done));
        if (n <= 0) {
            std::perror("fuzz input file");
            std::abort();
        }
        done += size_t(n);
    }
}

} // namespace mixscribe::fuzz
