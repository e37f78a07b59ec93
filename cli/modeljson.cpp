#include "modeljson.h"

#include <charconv>

namespace mixscribe {

namespace {

class JsonWriter
{
public:
    QByteArray out;

    void open(char bracket)
    {
        out += bracket;
        ++m_depth;
        m_first = true;
    }
    void close(char bracket)
    {
        --m_depth;
        if (!m_first)
            newline();
        out += bracket;
        m_first = false;
    }
    void key(const char *name)
    {
        separate();
        string(QString::fromLatin1(name));
        out += ": ";
    }
    void element() { separate(); }

    void string(const QString &s)
    {
        out += '"';
        for (const QChar ch : s) {
            const char16_t c = ch.unicode();
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
                    out += buf;
                } else {
                    out += QString(ch).toUtf8();
                }
            }
        }
        out += '"';
    }
    void number(float f)
    {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, f);
        out.append(buf, int(r.ptr - buf));
    }
    void integer(int i) { out += QByteArray::number(i); }
    void boolean(bool b) { out += b ? "true" : "false"; }

private:
    void separate()
    {
        if (!m_first)
            out += ',';
        m_first = false;
        newline();
    }
    void newline()
    {
        out += '\n';
        out += QByteArray(m_depth, ' ');
    }
    int m_depth = 0;
    bool m_first = true;
};

} // namespace

QByteArray ModelToJson(const ProjectModel &model)
{
    JsonWriter w;
    const auto text = [&](const char *k, const QString &v) {
        w.key(k);
        w.string(v);
    };
    const auto single = [&](const char *k, float v) {
        w.key(k);
        w.number(v);
    };
    const auto integer = [&](const char *k, int v) {
        w.key(k);
        w.integer(v);
    };
    const auto flag = [&](const char *k, Flag v) {
        w.key(k);
        w.boolean(v == FlagTrue);
    };
    // A list of `count` objects, object n written by fields(n).
    const auto list = [&](const char *k, int count, const auto &fields) {
        w.key(k);
        w.open('[');
        for (int n = 1; n <= count; ++n) {
            w.element();
            w.open('{');
            fields(n);
            w.close('}');
        }
        w.close(']');
    };

    w.open('{');
    const ProjectInfoRec &info = model.ProjectInfo;
    w.key("ProjectInfo");
    w.open('{');
    text("ProjectFile", info.ProjectFile);
    text("Notes", info.Notes);
    text("Version", info.Version);
    text("SampleRate", info.SampleRate);
    single("Tempo", info.Tempo);
    integer("TimeSigNum", info.TimeSigNum);
    integer("TimeSigDenom", info.TimeSigDenom);
    w.close('}');
    integer("TrackCount", model.TrackCount);
    list("Tracks", model.TrackCount, [&](int t) {
        const TrackRec &track = model.Tracks(t);
        integer("Number", t);
        text("Name", track.Name);
        single("Volume", track.Volume);
        single("Pan", track.Pan);
        flag("Mute", track.Mute);
        flag("Solo", track.Solo);
        flag("IsGroup", track.IsGroup);
        flag("InGroup", track.InGroup);
        list("Fx", track.FxCount, [&](int n) {
            const FxRec &fx = model.Fx(t, n);
            text("Kind", fx.Kind);
            text("Name", fx.Name);
            text("File", fx.File);
            flag("Bypass", fx.Bypass);
        });
        list("Items", track.ItemCount, [&](int n) {
            const ItemRec &item = model.Items(t, n);
            single("Position", item.Position);
            single("Length", item.Length);
            text("Name", item.Name);
            single("Pan", item.Pan);
            flag("Mute", item.Mute);
            single("Volume", item.Volume);
            integer("Group", item.Group);
        });
        list("Routes", track.RouteCount, [&](int n) {
            const RouteRec &route = model.Routes(t, n);
            text("Direction", route.Direction);
            text("PeerTrack", route.PeerTrack);
            single("Volume", route.Volume);
            single("Pan", route.Pan);
            flag("Mute", route.Mute);
        });
    });
    w.close('}');
    w.out += '\n';
    return w.out;
}

} // namespace mixscribe
