#include "engine/RealFft.h"

#include <fftw3.h>

#include <mutex>

namespace boomcurl
{
namespace
{
// FFTW's planner is not thread-safe; instances are prepared on whatever thread the host uses.
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

RealFft::RealFft()
{
    timeData = fftwf_alloc_real(size);
    spectrumData = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(numBins));
    const std::lock_guard<std::mutex> lock(plannerMutex());
    forwardPlan =
        fftwf_plan_dft_r2c_1d(size, timeData, reinterpret_cast<fftwf_complex*>(spectrumData), FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d(size, reinterpret_cast<fftwf_complex*>(spectrumData), timeData,
                                        FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
}

RealFft::~RealFft()
{
    {
        const std::lock_guard<std::mutex> lock(plannerMutex());
        fftwf_destroy_plan(static_cast<fftwf_plan>(forwardPlan));
        fftwf_destroy_plan(static_cast<fftwf_plan>(inversePlan));
    }
    fftwf_free(timeData);
    fftwf_free(spectrumData);
}

void RealFft::forward() noexcept
{
    fftwf_execute(static_cast<fftwf_plan>(forwardPlan));
}
void RealFft::inverse() noexcept
{
    fftwf_execute(static_cast<fftwf_plan>(inversePlan));
}
} // namespace boomcurl
