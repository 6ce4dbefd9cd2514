/*
 * Reads binary PGM and PPM files into 16-bit or 8-bit bitmaps and writes 16-bit ones. Decoding
 * runs in a fixed order: the header is parsed, the caller may refuse the size, the file's length
 * is checked against it, and only then is the bitmap allocated and filled row by row. The row loop
 * does no bounds checks of its own and relies on those earlier steps. Samples are scaled to
 * 0..65535 whatever the file's maxval, and the 8-bit result is narrowed from the same rows.
 */
#include "io/DeepPnm.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace velk {

namespace {

bool IsPnmSpace(std::uint8_t C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\v' || C == '\f'; }

bool IsDigit(std::uint8_t C) { return C >= '0' && C <= '9'; }

const char* KindOf(bool Grey) { return Grey ? "PGM" : "PPM"; }

// Walks the header's bytes: whitespace and comments between the fields,
// then each field's digits.
class THeaderReader {
public:
    // The bytes are not copied, and the caller must have checked the two magic bytes already. Each
    // call goes on where the last one stopped, so the fields must be asked for in file order:
    // width, height, maxval, then SamplesStart.
    THeaderReader(const std::uint8_t* Data, std::size_t Size, bool Grey) : Data(Data), Size(Size), Grey(Grey) {}

    // The decimal number of Field after whitespace and comments, at most
    // Limit: a larger one is refused, saying that it is TooLarge.
    std::uint64_t Number(const char* Field, std::uint64_t Limit, const char* TooLarge)
    {
        SkipSpaceAndComments();
        if (At >= Size)
            Refuse(std::string("the ") + KindOf(Grey) + " header ends before its " + Field);
        if (!IsDigit(Data[At]))
            Refuse(std::string("the ") + KindOf(Grey) + " header's " + Field + " is not a number");
        std::uint64_t Value = 0;
        for (; At < Size && IsDigit(Data[At]); ++At) {
            Value = Value * 10 + unsigned(Data[At] - '0');
            // Testing after each digit keeps Value at or below Limit before the next
            // multiplication, so even a number of a hundred digits is refused without wrapping.
            if (Value > Limit)
                Refuse(std::string("the ") + KindOf(Grey) + " header's " + Field + " is " + TooLarge);
        }
        return Value;
    }

    // The one whitespace byte after maxval, or a comment and its line end;
    // the offset where the samples start.
    std::size_t SamplesStart()
    {
        if (At < Size && Data[At] == '#') {
            SkipComment();
            // SkipComment stops on the line end, so that one byte is stepped over here. A comment
            // that runs to the end of the file falls through to the refusal at the bottom.
            if (At < Size)
                return At + 1; // the line end
        } else if (At < Size && IsPnmSpace(Data[At])) {
            // Exactly one byte is skipped, because the samples are binary: in a header ending
            // "255", newline, 0x20, the 0x20 is the first sample and not more whitespace.
            return At + 1;
        } else if (At < Size) {
            Refuse(std::string("the ") + KindOf(Grey) + " header's maxval is not followed by whitespace");
        }
        Refuse(std::string("the ") + KindOf(Grey) + " file ends after its header, before its pixels");
    }

    // Static, so that code without a reader at hand can refuse a file with the same exception.
    [[noreturn]] static void Refuse(const std::string& Why) { throw TPnmReadError(Why); }

private:
    void SkipComment()
    {
        // Leaves the line end unread: between fields it is then skipped as whitespace, and
        // SamplesStart steps over it itself.
        while (At < Size && Data[At] != '\n' && Data[At] != '\r')
            ++At;
    }

    void SkipSpaceAndComments()
    {
        while (At < Size) {
            if (Data[At] == '#')
                SkipComment();
            else if (IsPnmSpace(Data[At]))
                ++At;
            else
                return;
        }
    }

    const std::uint8_t* Data;
    std::size_t Size;
    bool Grey;
    std::size_t At = 2; // after the magic
};

// Decodes every row of the file into 16-bit pixels and hands each to
// PutRow(Y, Pixels); false when Cancelled stopped it.
template <typename TPutRow>
bool DecodeRows(const std::uint8_t* Data, const TPnmHeader& Header,
                const std::function<bool()>& Cancelled, const TPutRow& PutRow)
{
    const int Channels = Header.Grey ? 1 : 3;
    const std::size_t SampleBytes = Header.Maxval > 255 ? 2 : 1;
    const std::size_t RowBytes = std::size_t(Header.Width) * std::size_t(Channels) * SampleBytes;
    std::vector<TColor64> Row(std::size_t(Header.Width));
    // About 4 MiB of samples between the cancel's questions.
    const int RowsPerPiece = int(std::max<std::size_t>(1, (std::size_t(4) << 20) / RowBytes));
    const std::uint8_t* In = Data + Header.SamplesAt;
    for (int Y = 0; Y < Header.Height; ++Y) {
        // Row 0 asks too, so a decode cancelled beforehand stops before its first sample. An empty
        // Cancelled is skipped.
        if (Y % RowsPerPiece == 0 && Cancelled && Cancelled())
            return false;
        for (int X = 0; X < Header.Width; ++X) {
            std::uint16_t Level[3];
            for (int C = 0; C < Channels; ++C) {
                const unsigned V = SampleBytes == 2 ? (unsigned(In[0]) << 8) | In[1] : In[0];
                In += SampleBytes;
                // PnmLevel16 needs V at most Maxval: with maxval 100, a sample of 200 would scale
                // to 131070 and wrap to 65534.
                if (V > Header.Maxval)
                    THeaderReader::Refuse(std::string("a sample of the ") + KindOf(Header.Grey) + " picture is " +
                                          std::to_string(V) + ", above its maxval " + std::to_string(Header.Maxval) +
                                          ", at pixel (" + std::to_string(X) + ", " + std::to_string(Y) + ")");
                Level[C] = PnmLevel16(V, Header.Maxval);
            }
            Row[std::size_t(X)] = Header.Grey ? Color64(Level[0], Level[0], Level[0])
                                              : Color64(Level[0], Level[1], Level[2]);
        }
        // The buffer is used again for the next row, so PutRow has to take what it needs before it
        // returns.
        PutRow(Y, Row.data());
    }
    return true;
}

// The header, the size check, and the refusal of a cut file: everything
// before the pixels are allocated.
TPnmHeader CheckedHeader(const std::uint8_t* Data, std::size_t Size,
                         const std::function<void(int Width, int Height)>& CheckSize)
{
    const TPnmHeader Header = ReadPnmHeader(Data, Size);
    if (CheckSize)
        CheckSize(Header.Width, Header.Height);
    const std::uint64_t RowBytes =
        std::uint64_t(Header.Width) * (Header.Grey ? 1u : 3u) * (Header.Maxval > 255 ? 2u : 1u);
    // Cannot wrap, as SamplesStart returns at most Size. It is 0 when the file ends right after
    // the header.
    const std::uint64_t Held = Size - Header.SamplesAt;
    // Counts the whole rows held, which avoids a product that could overflow. A 2 x 2 PPM with
    // 1-byte samples has rows of 6 bytes: 11 bytes hold one row and are refused, 12 pass, and
    // extra bytes are ignored.
    if (Held / RowBytes < std::uint64_t(Header.Height)) {
        // The need may pass 64 bits only when the file is short of it anyway.
        const std::uint64_t Rows = std::uint64_t(Header.Height);
        const std::string NeedText =
            RowBytes > UINT64_MAX / Rows ? std::string("more than 2^64") : std::to_string(RowBytes * Rows);
        THeaderReader::Refuse(std::string("the ") + KindOf(Header.Grey) + " file is cut short: its " +
                              std::to_string(Header.Width) + " x " + std::to_string(Header.Height) + " pixels need " +
                              NeedText + " bytes after the header, it holds " + std::to_string(Held));
    }
    return Header;
}

// The picture of the file, each row of 16-bit pixels stored by Store(Row,
// Width, Out) into the bitmap's row; nullptr when cancelled.
template <typename TBitmap, typename TStore>
std::unique_ptr<TBitmap> DecodeInto(const std::uint8_t* Data, std::size_t Size,
                                    const std::function<void(int Width, int Height)>& CheckSize,
                                    const std::function<bool()>& Cancelled, const TStore& Store)
{
    const TPnmHeader Header = CheckedHeader(Data, Size, CheckSize);
    auto Picture = std::make_unique<TBitmap>();
    Picture->SetSizeForOverwrite(Header.Width, Header.Height);
    const bool Done = DecodeRows(Data, Header, Cancelled, [&](int Y, const TColor64* Row) {
        Store(Row, Header.Width, Picture->ScanLine(Y));
    });
    // A cancelled decode drops the bitmap, so a partly filled picture never reaches the caller.
    return Done ? std::move(Picture) : nullptr;
}

// The sRGB curve and its inverse, as Qt's colour space applies them.
long double LinearOf(long double Encoded)
{
    return Encoded <= 0.04045L ? Encoded / 12.92L : std::pow((Encoded + 0.055L) / 1.055L, 2.4L);
}
long double EncodedOf(long double Linear)
{
    return Linear <= 0.0031308L ? Linear * 12.92L : 1.055L * std::pow(Linear, 1.0L / 2.4L) - 0.055L;
}

} // namespace

bool IsBinaryPnm(const std::uint8_t* Data, std::size_t Size)
{
    return Size >= 2 && Data[0] == 'P' && (Data[1] == '5' || Data[1] == '6');
}

TPnmHeader ReadPnmHeader(const std::uint8_t* Data, std::size_t Size)
{
    // Must come first, since it also proves that Data[1] exists.
    if (!IsBinaryPnm(Data, Size))
        THeaderReader::Refuse("not a binary PGM or PPM file: it does not start with \"P5\" or \"P6\"");
    TPnmHeader Header;
    Header.Grey = Data[1] == '5';
    THeaderReader Reader(Data, Size, Header.Grey);
    const char* Kind = KindOf(Header.Grey);
    // The limit of INT_MAX makes the cast to int lossless.
    Header.Width = int(Reader.Number("width", INT_MAX, "too large"));
    Header.Height = int(Reader.Number("height", INT_MAX, "too large"));
    Header.Maxval = unsigned(Reader.Number("maxval", 65535, "above 65535"));
    // Zeros are refused here because later steps divide by the row's bytes and by maxval.
    if (Header.Width == 0 || Header.Height == 0)
        THeaderReader::Refuse(std::string("the ") + Kind + " header's " + (Header.Width == 0 ? "width" : "height") +
                              " is 0");
    if (Header.Maxval == 0)
        THeaderReader::Refuse(std::string("the ") + Kind + " header's maxval is 0");
    Header.SamplesAt = Reader.SamplesStart();
    return Header;
}

std::uint16_t PnmLevel16(unsigned V, unsigned Maxval)
{
    // Rounds to the nearest level, and a tie goes to the even one. For V 1 of maxval 2, 65535 / 2
    // is 32767 with remainder 1, an exact tie, and the odd 32767 becomes 32768. With maxval 255 a
    // level is simply V * 257.
    const std::uint64_t Scaled = std::uint64_t(V) * 65535u;
    std::uint64_t Level = Scaled / Maxval;
    const std::uint64_t Twice = (Scaled % Maxval) * 2;
    if (Twice > Maxval || (Twice == Maxval && (Level & 1) != 0))
        ++Level;
    return std::uint16_t(Level);
}

std::unique_ptr<TBitmap64> DecodeDeepPnm(const std::uint8_t* Data, std::size_t Size,
                                         const std::function<void(int Width, int Height)>& CheckSize,
                                         const std::function<bool()>& Cancelled)
{
    return DecodeInto<TBitmap64>(Data, Size, CheckSize, Cancelled, [](const TColor64* Row, int Width, TColor64* Out) {
        std::copy(Row, Row + Width, Out);
    });
}

std::unique_ptr<TBitmap32> DecodeDeepPnmReduced(const std::uint8_t* Data, std::size_t Size,
                                                const std::function<void(int Width, int Height)>& CheckSize,
                                                const std::function<bool()>& Cancelled)
{
    return DecodeInto<TBitmap32>(Data, Size, CheckSize, Cancelled, [](const TColor64* Row, int Width, TColor32* Out) {
        // Narrows one widened row at a time, so no full 16-bit picture is held in memory.
        for (int X = 0; X < Width; ++X)
            Out[X] = Color32(Level8Of16(Row[X].R), Level8Of16(Row[X].G), Level8Of16(Row[X].B));
    });
}

std::uint16_t PgmGreyOf(TColor64 C)
{
    // Equal channels are returned untouched, so a grey picture keeps its exact samples and avoids
    // the rounding and the cost of the curve.
    if (C.R == C.G && C.G == C.B)
        return C.R;
    // The weights apply to linear light, so each channel is decoded first and the sum encoded
    // again. They add up to 1, which keeps the result within the scale; pure red comes out at
    // about 0.51 of full level.
    const long double Y = 0.2225045L * LinearOf(C.R / 65535.0L) + 0.7168786L * LinearOf(C.G / 65535.0L) +
                          0.0606169L * LinearOf(C.B / 65535.0L);
    const long double Level = std::nearbyint(EncodedOf(Y) * 65535.0L);
    // Clamping before the cast catches a rounding step past either end, which would otherwise
    // wrap.
    return std::uint16_t(std::clamp(Level, 0.0L, 65535.0L));
}

void EncodeDeepPnm(const TBitmap64& Picture, bool Grey, const TByteSink& Write)
{
    if (Picture.Empty())
        throw TPnmWriteError("there is no picture to write");
    // Maxval is fixed at 65535, so samples go out unscaled in two bytes, and the single newline
    // after it is the one byte that SamplesStart skips. Alpha has no place in the format and is
    // not written.
    const std::string Header = std::string(Grey ? "P5" : "P6") + "\n" + std::to_string(Picture.Width()) + " " +
                               std::to_string(Picture.Height()) + "\n65535\n";
    if (!Write(Header.data(), Header.size()))
        throw TPnmWriteError("the file could not be written");
    const int Channels = Grey ? 1 : 3;
    std::vector<std::uint8_t> Row(std::size_t(Picture.Width()) * std::size_t(Channels) * 2);
    for (int Y = 0; Y < Picture.Height(); ++Y) {
        const TColor64* In = Picture.ScanLine(Y);
        std::uint8_t* Out = Row.data();
        const auto Put = [&Out](std::uint16_t V) {
            *Out++ = std::uint8_t(V >> 8);
            *Out++ = std::uint8_t(V);
        };
        for (int X = 0; X < Picture.Width(); ++X) {
            if (Grey) {
                Put(PgmGreyOf(In[X]));
            } else {
                Put(In[X].R);
                Put(In[X].G);
                Put(In[X].B);
            }
        }
        // Rows go out as they are made, so a refusal here comes after the header and the earlier
        // rows were already handed to Write.
        if (!Write(Row.data(), Row.size()))
            throw TPnmWriteError("the file could not be written");
    }
}

} // namespace velk
