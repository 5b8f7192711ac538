#pragma once

#include <QString>

namespace morvesk::ui {

// What the window shows of a run's progress, every figure derived from the same numbers.
struct ProgressTexts {
    QString percent;    // "75%", within 0…100 %
    QString count;      // "3 / 4"
    QString total;
    QString completed;
    QString pending;    // never below zero
    QString batch;
    QString status;     // "3 de 4 canciones completadas"
    double ratio = 0.0;  // how much of a bar is filled, within 0…1
};

// A service may report more songs done than asked, or none asked at all: the percent and
// the bars stay within their range, the figures say what was reported.
ProgressTexts progress_texts(long long done, long long total, long long batch = 0);

}  // namespace morvesk::ui
