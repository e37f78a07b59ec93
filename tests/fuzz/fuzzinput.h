#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace mixscribe::fuzz {

/// A file that holds one fuzz input at a time, for code that reads from a path. It lives in
/// memory (memfd) where the system offers that, so runs do not wear the disk.
class InputFile
{
public:
    explicit InputFile(const char *name);
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    /// Replaces the file's content; aborts when it cannot, since no result would mean anything.
    void assign(const uint8_t *data, size_t size);
    const QString &path() const { return m_path; }

private:
    int m_fd = -1;
    QString m_path;
    bool m_unlink = false;
};

} // namespace mixscribe::fuzz
