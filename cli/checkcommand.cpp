/*
 * Checks projects one after another and prints what was found, as text lines or as one JSON array.
 * Each project is read into the shared Model(), so its findings are made before the next read
 * replaces it. A project that fails to read takes the same path through filter, count and output
 * as one that was checked.
 */
#include "checkcommand.h"

#include "batch.h"
#include "findings.h"
#include "jsonwriter.h"
#include "projectreader.h"

#include <cstdio>

namespace mixscribe {

int RunCheck(const CheckRequest &request)
{
    const std::shared_ptr<const InstalledPlugins> plugins = RunPlugins();
    bool problems = false;
    JsonWriter w;
    if (request.json)
        w.open('[');
    for (const QString &project : request.projects) {
        const ReadResult read = ReadProject(Model(), project);
        std::vector<Finding> findings = read.ok()
            ? CheckProject(Model(), *plugins)
            : std::vector<Finding> { UnreadableFinding(project, read.message()) };
        // The filter comes before the count, so an ignored id, "unreadable" included, affects
        // neither the output nor the exit status.
        findings = WithoutIgnored(std::move(findings), request.ignored);
        const FindingCounts counts = CountFindings(findings);
        problems = problems || counts.errors > 0 || counts.warnings > 0;
        if (!request.json) {
            for (const Finding &f : findings)
                PrintLine(stdout,
                    QStringLiteral("%1: %2: %3 [%4]")
                        .arg(Native(project), SeverityText(f.Level), f.Text, f.Id));
            continue;
        }
        w.element();
        w.open('{');
        w.string("Project", project);
        // Taken from the read itself, so the message stays here even when the "unreadable" finding
        // is ignored.
        w.string("Error", read.ok() ? QString() : read.message());
        w.key("Findings");
        w.open('[');
        for (const Finding &f : findings) {
            w.element();
            w.open('{');
            w.string("Id", f.Id);
            w.string("Severity", SeverityText(f.Level));
            w.integer("Track", f.Track);
            w.string("Subject", f.Subject);
            w.string("Text", f.Text);
            w.close('}');
        }
        w.close(']');
        w.close('}');
    }
    if (request.json) {
        w.close(']');
        w.out += '\n';
        std::fwrite(w.out.constData(), 1, size_t(w.out.size()), stdout);
    }
    // Text lines of all projects leave the buffer here, before the status is returned.
    std::fflush(stdout);
    return problems ? 1 : 0;
}

} // namespace mixscribe
