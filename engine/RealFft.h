#pragma once

#include <complex>

namespace boomcurl
{
// Makes FFTW's planner safe to use from several threads at once, for every FFTW user in the process.
// Called before anything here plans a transform; cheap after the first call.
void makeFftwPlannerThreadSafe() noexcept;

// A real 512-point transform pair for the audio thread: FFTW plans made once (in prepare), on buffers of
// their own, aligned so that no buffered (allocating) algorithm is needed when they run. Executing never
// allocates or locks. The inverse is not normalised.
class RealFft
{
public:
    static constexpr int size = 512;
    static constexpr int numBins = size / 2 + 1;

    RealFft();
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    float* time() noexcept { return timeData; }
    std::complex<float>* spectrum() noexcept { return spectrumData; }

    void forward() noexcept; // time -> spectrum
    void inverse() noexcept; // spectrum -> time, scaled by `size`

private:
    float* timeData = nullptr;
    std::complex<float>* spectrumData = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace boomcurl
