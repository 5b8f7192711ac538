/*
 * Derives the texts and the bar's ratio from the raw counts, clamping only the percent, the
 * pending figure and the ratio.
 */
#include "ui/app/progress_texts.h"

#include <algorithm>

namespace morvesk::ui {

ProgressTexts progress_texts(long long done, long long total, long long batch)
{
    // With a total of 0, 5 done reads "100%" and "5 / 0", and 0 done reads "0%".
    const long long divisor = std::max(total, 1LL);
    ProgressTexts texts;
    // Integer arithmetic: 29 of 100 is 29 %, where the floating product gives 28.99….
    texts.percent = QStringLiteral("%1%").arg(std::clamp(done * 100 / divisor, 0LL, 100LL));
    texts.count = QStringLiteral("%1 / %2").arg(done).arg(total);
    texts.total = QString::number(total);
    texts.completed = QString::number(done);
    texts.pending = QString::number(std::max(total - done, 0LL));
    texts.batch = QString::number(batch);
    texts.status = QStringLiteral("%1 de %2 canciones completadas").arg(done).arg(total);
    texts.ratio = std::clamp(static_cast<double>(done) / static_cast<double>(divisor), 0.0, 1.0);
    return texts;
}

}  // namespace morvesk::ui
