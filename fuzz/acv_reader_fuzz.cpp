// libFuzzer target of the .acv curve-file reader: any bytes either give a
// curve set the dialog can edit, or a TCurveFileError with a message; the
// set written as .acv reads back the same, entry for entry.
#include "fuzz/curve_set_check.h"
#include "io/CurveFile.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const QByteArray Bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    velk::TCurveSet Curves;
    try {
        Curves = velk::ParseAcv(Bytes);
    } catch (const velk::TCurveFileError& E) {
        if (E.what()[0] == '\0')
            std::abort();
        return 0;
    }
    velk::fuzz::CheckEditable(Curves, velk::fuzz::TSlotOrder::RisingX);
    const QByteArray Written = velk::CurveAcv(Curves);
    const velk::TCurveSet Again = velk::ParseAcv(Written);
    if (std::memcmp(&Again, &Curves, sizeof Curves) != 0 || velk::CurveAcv(Again) != Written)
        std::abort();
    return 0;
}
