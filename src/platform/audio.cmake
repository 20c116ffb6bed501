# The ALSA sink links libasound (Debian libasound2-dev, scripts/packages.d/audio.txt).
find_package(ALSA REQUIRED)
target_link_libraries(sorelda_${sub} PRIVATE ALSA::ALSA)
