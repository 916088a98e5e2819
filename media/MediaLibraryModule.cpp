// The media engine's library module: the only code linked to FFmpeg and libVLC. The program loads
// it when it first probes or previews a file (see MediaLibraries.h for why).

#include "BuildIdentity.h"
#include "media/MediaLibraries.h"

#include <dlfcn.h>

namespace {

// alsa-lib as libVLC's sound output loads it (one copy per process). Never closed: the error
// handler set in it must stay for the whole run.
void* AlsaLibrary()
{
    // Opened once, on the first call from either function below; a null handle is kept too, so
    // without alsa-lib both functions return false and the library is never asked for again.
    static void* const library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    return library;
}

// Looks a symbol up by name and casts it to `Function`, which must match alsa-lib's own signature
// because nothing checks it; null when the library or the symbol is missing.
template <typename Function>
Function AlsaFunction(const char* name)
{
    void* library = AlsaLibrary();
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

bool AlsaSetErrorHandler(AlsaErrorHandler handler)
{
    const auto set = AlsaFunction<int (*)(AlsaErrorHandler)>("snd_lib_error_set_handler");
    // The setter returns 0 on success; any other result, or a missing function, reads as false.
    return set && set(handler) == 0;
}

bool AlsaDefaultOutputOpens()
{
    constexpr int kPlayback = 0, kNonBlocking = 1;  // SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK
    const auto open = AlsaFunction<int (*)(void**, const char*, int, int)>("snd_pcm_open");
    const auto close = AlsaFunction<int (*)(void*)>("snd_pcm_close");
    void* device = nullptr;
    // In non-blocking mode a busy or absent device fails the open at once instead of waiting, so
    // the check never stalls; the handle is closed only after a successful open.
    if (!open || !close || open(&device, "default", kPlayback, kNonBlocking) != 0)
        return false;
    // Close's result is ignored: the answer is only whether the device opened.
    close(device);
    return true;
}

}  // namespace

// The loader compares this with its own QUILL_BUILD_IDENTITY before it reads the table below.
extern "C" const char* QuillMediaBuildIdentity()
{
    return QUILL_BUILD_IDENTITY;
}

extern "C" const MediaLibraryCalls* QuillMediaLibraries()
{
    // Built once, on the first call. The initialiser is positional, so its order must follow
    // MediaLibraryCalls field by field, with the alsa pair between the libVLC groups. Two fields
    // of the same type swapped would still compile.
    static const MediaLibraryCalls calls {
        avformat_alloc_context,
        avformat_open_input,
        avformat_find_stream_info,
        avformat_close_input,
        av_find_best_stream,
        av_guess_sample_aspect_ratio,
        av_read_frame,
        av_packet_alloc,
        av_packet_free,
        av_packet_unref,
        av_log_set_callback,
        av_seek_frame,
        avcodec_find_decoder,
        avcodec_alloc_context3,
        avcodec_parameters_to_context,
        avcodec_open2,
        avcodec_free_context,
        avcodec_send_packet,
        avcodec_receive_frame,
        avcodec_flush_buffers,
        av_frame_alloc,
        av_frame_free,
        av_pix_fmt_desc_get,
        av_dict_get,
        av_stream_get_side_data,
        av_display_rotation_get,
        sws_getContext,
        sws_scale,
        sws_freeContext,
        av_find_input_format,
        av_dict_set,
        av_dict_free,

        libvlc_new,
        libvlc_release,
        libvlc_log_set,
        libvlc_media_new_path,
        libvlc_media_release,
        libvlc_media_player_new_from_media,
        libvlc_media_player_release,
        libvlc_media_player_event_manager,
        libvlc_event_attach,
        libvlc_event_detach,
        libvlc_video_set_callbacks,
        libvlc_video_set_format_callbacks,
        libvlc_media_player_play,
        libvlc_media_player_stop,
        libvlc_media_player_set_pause,
        libvlc_media_player_can_pause,
        libvlc_media_player_add_slave,
        libvlc_audio_set_volume,
        libvlc_media_player_get_position,
        libvlc_media_player_set_position,
        libvlc_media_player_set_time,
        libvlc_media_player_set_rate,
        libvlc_video_set_adjust_int,
        libvlc_video_set_adjust_float,
        libvlc_video_set_aspect_ratio,
        libvlc_media_player_is_playing,
        libvlc_media_player_get_length,
        libvlc_media_player_get_time,

        AlsaSetErrorHandler,
        AlsaDefaultOutputOpens,

        libvlc_media_add_option,
        libvlc_media_new_callbacks,
    };
    // Never null; the table lives as long as the module stays loaded.
    return &calls;
}
