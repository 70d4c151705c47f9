// boomcurl-fold-curve: prints the wavefolder's static transfer as the engine sets it up for an `amount`,
// a variation and a `drive`: for plug-in input levels from -1 to 1 (the input gain of the drive applied in
// front of the folder, as in the engine), one line "input output" each. For plotting and for comparing the
// oversampled fold against a plain one.
//
// usage: boomcurl-fold-curve AMOUNT unipolar|bipolar [DRIVE_DB] [POINTS]

#include "engine/FoldShaper.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[])
{
    const auto number = [](const char* text, double& out)
    {
        char* end = nullptr;
        out = std::strtod(text, &end);
        return *end == '\0' && std::isfinite(out);
    };
    double amount = 0.0, driveDb = 0.0, points = 4001.0;
    const std::string variation = argc > 2 ? argv[2] : "";
    if (argc < 3 || argc > 5 || !number(argv[1], amount) || amount < 0.0 || amount > 100.0 ||
        (variation != "unipolar" && variation != "bipolar") || (argc > 3 && !number(argv[3], driveDb)) ||
        driveDb < -12.0 || driveDb > 24.0 || (argc > 4 && !number(argv[4], points)) || points < 2.0 ||
        points > 1e6)
    {
        std::fprintf(stderr,
                     "usage: boomcurl-fold-curve AMOUNT(0-100) unipolar|bipolar [DRIVE_DB] [POINTS]\n");
        return 2;
    }

    // The engine's input gain and the folder's drive factor for this drive (see FoldEngine).
    const double inputGain = std::pow(10.0, (driveDb + 6.02) / 20.0);
    const double driveFactor = std::max(1.0, inputGain / std::pow(10.0, 0.301));

    boomcurl::FoldShaper folder;
    folder.setDepth(boomcurl::FoldShaper::depthFor((float)amount));
    folder.configure(boomcurl::FoldShaper::foldCountFor((float)amount), (float)driveFactor,
                     variation == "bipolar");

    const int n = (int)points;
    for (int i = 0; i < n; ++i)
    {
        const double x = -1.0 + 2.0 * i / (n - 1);
        std::printf("%.7f %.7f\n", x, (double)folder.process((float)(x * inputGain)));
    }
    return 0;
}
