// Compiles a Qt Linguist catalogue (.ts) into the .qm QTranslator loads, where the build
// has no lrelease (vcpkg's Qt comes without Qt's tools):
//   morvesk_compile_ts <catalogue.ts> <catalogue.qm>

#include <cstdio>

#include <QFile>
#include <QSaveFile>

#include "qm_file.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <catalogue.ts> <catalogue.qm>\n", argv[0]);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(in.errorString()));
        return 1;
    }
    QString error;
    const auto catalogue = morvesk::qt_texts::read_ts(in.readAll(), &error);
    if (!catalogue) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(morvesk::qt_texts::write_qm(*catalogue)) < 0 ||
        !out.commit()) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
