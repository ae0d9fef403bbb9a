// mkprofiles: writes the engine's built-in ICC profiles and the generated
// profiles of the program's Resources folder.
//
//     mkprofiles <built-in folder> <Resources folder>
//
// Every profile is computed here from published colorimetric standards
// (primaries, white points, tone curves) and written byte by byte as an ICC
// version 2 profile: header, tag table and tag data, each tag 4-byte aligned,
// the profile ID left zero. The output is the same on every run.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr std::uint32_t sig(const char (&s)[5])
{
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16)
         | (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// ---------------------------------------------------------------------------
// Colorimetry

// The connection-space white as the ICC encodes it (0000F6D6h, 00010000h,
// 0000D32Dh); colorants are adapted to exactly this value.
const Vec3 kPcsD50 = {63190.0 / 65536.0, 1.0, 54061.0 / 65536.0};

struct Chromaticity
{
    double x, y;
};

Vec3 xyToXyz(Chromaticity c)
{
    return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y};
}

Vec3 mul(const Mat3 &m, const Vec3 &v)
{
    Vec3 r{};
    for (int i = 0; i < 3; ++i)
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

Mat3 mul(const Mat3 &a, const Mat3 &b)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

Mat3 inverse(const Mat3 &m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                     - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                     + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r{};
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// Bradford adaptation from one white to another.
Mat3 bradford(const Vec3 &from, const Vec3 &to)
{
    const Mat3 b = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const Vec3 s = mul(b, from);
    const Vec3 d = mul(b, to);
    const Mat3 scale = {{{d[0] / s[0], 0, 0}, {0, d[1] / s[1], 0}, {0, 0, d[2] / s[2]}}};
    return mul(inverse(b), mul(scale, b));
}

// Columns are the connection-space XYZ of the red, green and blue colorants:
// the RGB-to-XYZ matrix of the primaries for their white, adapted to D50.
Mat3 colorants(Chromaticity r, Chromaticity g, Chromaticity b, const Vec3 &white, bool adapt)
{
    const Vec3 pr = xyToXyz(r), pg = xyToXyz(g), pb = xyToXyz(b);
    const Mat3 p = {{{pr[0], pg[0], pb[0]}, {pr[1], pg[1], pb[1]}, {pr[2], pg[2], pb[2]}}};
    const Vec3 s = mul(inverse(p), white);
    Mat3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = p[i][j] * s[j];
    return adapt ? mul(bradford(white, kPcsD50), m) : m;
}

Vec3 column(const Mat3 &m, int j)
{
    return {m[0][j], m[1][j], m[2][j]};
}

Vec3 scaled(const Vec3 &v, double k)
{
    return {v[0] * k, v[1] * k, v[2] * k};
}

// ---------------------------------------------------------------------------
// Big-endian writing

struct Out
{
    Bytes b;
    void u8(unsigned v) { b.push_back(std::uint8_t(v)); }
    void u16(unsigned v)
    {
        u8(v >> 8);
        u8(v);
    }
    void u32(std::uint32_t v)
    {
        u16(v >> 16);
        u16(v & 0xFFFFu);
    }
    void s15f16(double v) { u32(std::uint32_t(std::int32_t(std::floor(v * 65536.0 + 0.5)))); }
    void xyz(const Vec3 &v)
    {
        for (double c : v)
            s15f16(c);
    }
    void zeros(std::size_t n) { b.insert(b.end(), n, 0); }
    void typeHeader(std::uint32_t type)
    {
        u32(type);
        u32(0); // reserved
    }
    void pad4()
    {
        while (b.size() % 4)
            u8(0);
    }
};

// ---------------------------------------------------------------------------
// Tag types

Bytes textDescription(const std::string &text)
{
    Out o;
    o.typeHeader(sig("desc"));
    o.u32(std::uint32_t(text.size() + 1));
    o.b.insert(o.b.end(), text.begin(), text.end());
    o.u8(0);
    o.u32(0);    // Unicode language code
    o.u32(0);    // Unicode count
    o.u16(0);    // ScriptCode code
    o.u8(0);     // ScriptCode count
    o.zeros(67); // ScriptCode description
    return o.b;
}

Bytes text(const std::string &s)
{
    Out o;
    o.typeHeader(sig("text"));
    o.b.insert(o.b.end(), s.begin(), s.end());
    o.u8(0);
    return o.b;
}

Bytes xyzTag(const Vec3 &v)
{
    Out o;
    o.typeHeader(sig("XYZ "));
    o.xyz(v);
    return o.b;
}

// A pure power curve: one u8Fixed8 entry.
Bytes gammaCurve(unsigned u8Fixed8)
{
    Out o;
    o.typeHeader(sig("curv"));
    o.u32(1);
    o.u16(u8Fixed8);
    return o.b;
}

// A sampled curve of n entries over 0..1, values rounded to 16 bits.
template <class F>
Bytes tableCurve(unsigned n, F f)
{
    Out o;
    o.typeHeader(sig("curv"));
    o.u32(n);
    for (unsigned i = 0; i < n; ++i) {
        const double y = f(double(i) / double(n - 1));
        o.u16(unsigned(std::floor(65535.0 * std::fmin(1.0, std::fmax(0.0, y)) + 0.5)));
    }
    return o.b;
}

// Identity three-channel table: unit matrix, identity input and output
// tables, a 2 x 2 x 2 grid holding its own corners. lut8Type has fixed
// 256-entry tables; lut16Type is given two-entry tables.
Bytes identityLut(bool sixteenBit)
{
    Out o;
    o.typeHeader(sixteenBit ? sig("mft2") : sig("mft1"));
    o.u8(3); // input channels
    o.u8(3); // output channels
    o.u8(2); // grid points
    o.u8(0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            o.s15f16(i == j ? 1.0 : 0.0);
    const unsigned entries = sixteenBit ? 2 : 256;
    const unsigned top = sixteenBit ? 65535 : 255;
    const auto sample = [&](unsigned v) { sixteenBit ? o.u16(v) : o.u8(v); };
    const auto tables = [&] {
        for (int c = 0; c < 3; ++c)
            for (unsigned i = 0; i < entries; ++i)
                sample(i * top / (entries - 1));
    };
    if (sixteenBit) {
        o.u16(entries); // input table entries
        o.u16(entries); // output table entries
    }
    tables();
    for (unsigned i = 0; i < 2; ++i)
        for (unsigned j = 0; j < 2; ++j)
            for (unsigned k = 0; k < 2; ++k) {
                sample(i * top);
                sample(j * top);
                sample(k * top);
            }
    tables();
    return o.b;
}

// Standard illuminant codes of the measurement and viewing-condition types.
enum : std::uint32_t { kIlluminantD50 = 1, kIlluminantD65 = 2 };

Bytes viewingConditions(const Vec3 &illuminant, const Vec3 &surround, std::uint32_t type)
{
    Out o;
    o.typeHeader(sig("view"));
    o.xyz(illuminant);
    o.xyz(surround);
    o.u32(type);
    return o.b;
}

Bytes measurement(std::uint32_t observer, std::uint32_t geometry, double flare,
                  std::uint32_t illuminant)
{
    Out o;
    o.typeHeader(sig("meas"));
    o.u32(observer);
    o.xyz({0, 0, 0}); // measurement backing
    o.u32(geometry);
    o.u32(std::uint32_t(std::floor(flare * 65536.0 + 0.5))); // u16Fixed16
    o.u32(illuminant);
    return o.b;
}

// ---------------------------------------------------------------------------
// Profile assembly

struct Tag
{
    std::uint32_t signature;
    Bytes data;
};

struct Profile
{
    std::uint32_t version;
    std::uint32_t deviceClass;
    std::uint32_t colorSpace;
    std::uint32_t pcs;
    std::vector<Tag> tags;
};

Bytes assemble(const Profile &p)
{
    const std::size_t tableEnd = 128 + 4 + 12 * p.tags.size();
    std::vector<std::uint32_t> offsets;
    std::size_t at = tableEnd;
    for (const Tag &t : p.tags) {
        offsets.push_back(std::uint32_t(at));
        at += (t.data.size() + 3) / 4 * 4;
    }
    const std::size_t total = at;

    Out o;
    o.u32(std::uint32_t(total));
    o.u32(0); // preferred CMM: none
    o.u32(p.version);
    o.u32(p.deviceClass);
    o.u32(p.colorSpace);
    o.u32(p.pcs);
    for (unsigned v : {2024u, 1u, 1u, 0u, 0u, 0u}) // creation date, fixed
        o.u16(v);
    o.u32(sig("acsp"));
    o.u32(0);  // platform
    o.u32(0);  // flags
    o.u32(0);  // device manufacturer
    o.u32(0);  // device model
    o.zeros(8); // device attributes
    o.u32(0);  // rendering intent: perceptual
    o.xyz(kPcsD50);
    o.u32(0);   // creator
    o.zeros(16); // profile ID: zero in version 2
    o.zeros(28); // reserved
    o.u32(std::uint32_t(p.tags.size()));
    for (std::size_t i = 0; i < p.tags.size(); ++i) {
        o.u32(p.tags[i].signature);
        o.u32(offsets[i]);
        o.u32(std::uint32_t(p.tags[i].data.size()));
    }
    for (const Tag &t : p.tags) {
        o.b.insert(o.b.end(), t.data.begin(), t.data.end());
        o.pad4();
    }
    return o.b;
}

constexpr std::uint32_t kVersion21 = 0x02100000;
constexpr std::uint32_t kVersion22 = 0x02200000;
const char *const kCopyright = "No copyright, use freely.";

Profile identityProfile(std::uint32_t space, const std::string &description)
{
    Profile p{kVersion22, sig("spac"), space, space, {}};
    p.tags.push_back({sig("desc"), textDescription(description)});
    p.tags.push_back({sig("cprt"), text(kCopyright)});
    if (space == sig("XYZ ")) {
        p.tags.push_back({sig("wtpt"), xyzTag(kPcsD50)});
        p.tags.push_back({sig("A2B0"), identityLut(true)});
        p.tags.push_back({sig("B2A0"), identityLut(true)});
    } else {
        p.tags.push_back({sig("A2B0"), identityLut(false)});
        p.tags.push_back({sig("B2A0"), identityLut(false)});
    }
    return p;
}

Profile displayProfile(const std::string &description, const Mat3 &rgb, const Vec3 &white,
                       const Bytes &curve)
{
    Profile p{kVersion21, sig("mntr"), sig("RGB "), sig("XYZ "), {}};
    p.tags.push_back({sig("desc"), textDescription(description)});
    p.tags.push_back({sig("cprt"), text(kCopyright)});
    p.tags.push_back({sig("wtpt"), xyzTag(white)});
    p.tags.push_back({sig("rXYZ"), xyzTag(column(rgb, 0))});
    p.tags.push_back({sig("gXYZ"), xyzTag(column(rgb, 1))});
    p.tags.push_back({sig("bXYZ"), xyzTag(column(rgb, 2))});
    p.tags.push_back({sig("rTRC"), curve});
    p.tags.push_back({sig("gTRC"), curve});
    p.tags.push_back({sig("bTRC"), curve});
    return p;
}

// D65 as IEC 61966-2-1 and the Adobe RGB (1998) encoding give it.
const Vec3 kD65 = xyToXyz({0.3127, 0.3290});

Profile adobeRgb()
{
    const Mat3 m = colorants({0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, kD65, true);
    Profile p = displayProfile("Adobe RGB (1998) compatible", m, kD65, gammaCurve(563));
    // The encoding maps code value 0 to the black of its reference medium,
    // which its normalised colorimetry places at zero.
    p.tags.push_back({sig("bkpt"), xyzTag({0, 0, 0})});
    return p;
}

Profile sRgb()
{
    const Mat3 m = colorants({0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, kD65, true);
    const Bytes curve = tableCurve(1024, [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    });
    Profile p = displayProfile("sRGB IEC 61966-2-1 compatible", m, kD65, curve);
    // Reference conditions of IEC 61966-2-1: display white 80 cd/m2;
    // ambient 64 lux of D50, that is 64/pi cd/m2; surround 20 % of it;
    // veiling glare 1 %, CIE 1931 observer, D65.
    const double pi = 3.14159265358979323846;
    const Vec3 ambient = scaled(xyToXyz({0.3457, 0.3585}), 64.0 / pi);
    p.tags.push_back({sig("lumi"), xyzTag(scaled(kD65, 80.0))});
    p.tags.push_back({sig("view"), viewingConditions(ambient, scaled(ambient, 0.2), kIlluminantD50)});
    p.tags.push_back({sig("meas"), measurement(1, 0, 0.01, kIlluminantD65)});
    return p;
}

// L* tone curve: entry i holds Y for L* = 100 i / (n - 1).
double lstarToY(double v)
{
    const double L = 100.0 * v;
    return L <= 8.0 ? L / 903.2962962962963 : std::pow((L + 16.0) / 116.0, 3.0);
}

Profile rommRgb()
{
    const Mat3 m = colorants({0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, kPcsD50, false);
    return displayProfile("ROMM RGB compatible", m, kPcsD50, tableCurve(700, lstarToY));
}

bool writeFile(const std::string &path, const Bytes &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "mkprofiles: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return (std::fclose(f) == 0) && ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkprofiles <built-in folder> <Resources folder>\n");
        return 2;
    }
    const std::string builtin = std::string(argv[1]) + "/";
    const std::string resources = std::string(argv[2]) + "/";

    const Bytes lab = assemble(identityProfile(sig("Lab "), "Generic Lab"));
    const Bytes xyz = assemble(identityProfile(sig("XYZ "), "Generic XYZ"));
    const Bytes adobe = assemble(adobeRgb());
    const Bytes srgb = assemble(sRgb());
    const Bytes romm = assemble(rommRgb());
    const Bytes spectral = assemble(identityProfile(sig("XYZ "), "Spectral reference (XYZ)"));

    const struct { std::string path; const Bytes &bytes; } files[] = {
        {builtin + "Generic Lab Profile.icc", lab},
        {builtin + "Generic XYZ Profile.icc", xyz},
        {builtin + "AdobeRGB1998.icc", adobe},
        {builtin + "sRGB Profile.icc", srgb},
        {builtin + "VelmiraRGB.icc", romm},
        {resources + "Generic_Lab_Profile.icc", lab},
        {resources + "AdobeRGB1998.icc", adobe},
        {resources + "RDS.icc", spectral},
    };
    for (const auto &f : files)
        if (!writeFile(f.path, f.bytes))
            return 1;
    return 0;
}
