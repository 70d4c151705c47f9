#include "engine/RealFft.h"

#include <fftw3.h>
#include <juce_core/juce_core.h>

#if !JUCE_WINDOWS
#include <dlfcn.h>
#endif

namespace boomcurl
{
void makeFftwPlannerThreadSafe() noexcept
{
    // FFTW's planner is not thread-safe, and every FFTW user in the process shares it: our transforms,
    // the framework's FFT (which designs the splitter kernels) and other plug-ins in the same host, each
    // behind a lock of its own if any. FFTW's threads library puts one lock around the planner for all of
    // them. It installs hooks into FFTW that stay in place for the life of the process, so it is loaded
    // for good (never unloaded with this module, while other plug-ins go on planning through the hooks).
    // On Windows FFTW is linked into the module itself, its threads code with it: the lock is ours alone.
    static const bool done = []
    {
#if JUCE_WINDOWS
        fftwf_make_planner_thread_safe();
        return true;
#else
        void* threads = dlopen("libfftw3f_threads.so.3", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        if (threads == nullptr)
            return false;
        auto* makeThreadSafe = reinterpret_cast<void (*)()>(dlsym(threads, "fftwf_make_planner_thread_safe"));
        if (makeThreadSafe == nullptr)
            return false;
        makeThreadSafe();
        return true;
#endif
    }();
    juce::ignoreUnused(done);
}

RealFft::RealFft()
{
    makeFftwPlannerThreadSafe();
    timeData = fftwf_alloc_real(size);
    spectrumData = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(numBins));
    forwardPlan =
        fftwf_plan_dft_r2c_1d(size, timeData, reinterpret_cast<fftwf_complex*>(spectrumData), FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d(size, reinterpret_cast<fftwf_complex*>(spectrumData), timeData,
                                        FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
}

RealFft::~RealFft()
{
    fftwf_destroy_plan(static_cast<fftwf_plan>(forwardPlan));
    fftwf_destroy_plan(static_cast<fftwf_plan>(inversePlan));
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
