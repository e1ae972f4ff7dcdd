// The libFuzzer options a target runs with unless its command line says
// otherwise; compiled into each target that names OPTIONS in
// fuzz/CMakeLists.txt, with that target's ORV_FUZZ_OPTIONS.
#ifndef ORV_FUZZ_OPTIONS
#error "ORV_FUZZ_OPTIONS holds the target's default libFuzzer options"
#endif

extern "C" const char* OrvFuzzOptions() { return ORV_FUZZ_OPTIONS; }
