#pragma once

#include "documentgenerator.h"

namespace mixscribe {

/// A script's answer to the overwrite question is its --force flag; there is no window to show
/// the page in.
class CommandLineHost : public GeneratorHost
{
public:
    explicit CommandLineHost(bool force) : m_force(force) { }

    bool ConfirmOverwrite(const QString &, const QString &, const QString &) override
    {
        return m_force;
    }
    void ShowDocument(const QString &) override { }

private:
    bool m_force;
};

} // namespace mixscribe
