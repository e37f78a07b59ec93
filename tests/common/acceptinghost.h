#pragma once

// A host for pages written in a test: every overwrite is allowed, and nothing is shown.

#include "documentgenerator.h"

class AcceptingHost : public mixscribe::GeneratorHost
{
public:
    bool ConfirmOverwrite(const QString &, const QString &, const QString &) override
    {
        return true;
    }
    void ShowDocument(const QString &) override { }
};
