#pragma once
// The FFmpeg and libVLC entry points the media engine calls, reached through one table that is
// loaded when a file is first probed or previewed.
//
// Why: FFmpeg and libVLC bring in well over a hundred further shared libraries (encoders, VA-API,
// VDPAU, OpenCL, Kerberos...). Were the program linked to them, the dynamic loader would map and
// relocate all of them before `main` runs, and every start would pay for it although drawing the
// window needs none of them. So only a small module beside the program ("libquillmedia.so.<build
// identity>", named as the framework's library is, so that an editor only ever loads the module of
// its own build, whose table matches its own) links them, and hands out this table; the linker, not
// our code, still resolves their names and versions. Code outside the module never calls FFmpeg or
// libVLC directly: it calls through MediaLibraries().

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}
#include <vlc/vlc.h>

// alsa-lib's error handler (its snd_lib_error_handler_t). libVLC's sound output loads alsa-lib;
// the module reaches it by name at run time, so nothing links it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);

struct MediaLibraryCalls {
    decltype(&::avformat_alloc_context) avformat_alloc_context;
    decltype(&::avformat_open_input) avformat_open_input;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info;
    decltype(&::avformat_close_input) avformat_close_input;
    decltype(&::av_find_best_stream) av_find_best_stream;
    decltype(&::av_guess_sample_aspect_ratio) av_guess_sample_aspect_ratio;
    decltype(&::av_read_frame) av_read_frame;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_unref) av_packet_unref;
    decltype(&::av_log_set_callback) av_log_set_callback;
    decltype(&::av_seek_frame) av_seek_frame;
    decltype(&::avcodec_find_decoder) avcodec_find_decoder;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::avcodec_send_packet) avcodec_send_packet;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame;
    decltype(&::avcodec_flush_buffers) avcodec_flush_buffers;
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_pix_fmt_desc_get) av_pix_fmt_desc_get;
    decltype(&::av_dict_get) av_dict_get;
    decltype(&::av_stream_get_side_data) av_stream_get_side_data;
    decltype(&::av_display_rotation_get) av_display_rotation_get;
    decltype(&::sws_getContext) sws_getContext;
    decltype(&::sws_scale) sws_scale;
    decltype(&::sws_freeContext) sws_freeContext;
    decltype(&::av_find_input_format) av_find_input_format;
    decltype(&::av_dict_set) av_dict_set;
    decltype(&::av_dict_free) av_dict_free;

    decltype(&::libvlc_new) libvlc_new;
    decltype(&::libvlc_release) libvlc_release;
    decltype(&::libvlc_log_set) libvlc_log_set;
    decltype(&::libvlc_media_new_path) libvlc_media_new_path;
    decltype(&::libvlc_media_release) libvlc_media_release;
    decltype(&::libvlc_media_player_new_from_media) libvlc_media_player_new_from_media;
    decltype(&::libvlc_media_player_release) libvlc_media_player_release;
    decltype(&::libvlc_media_player_event_manager) libvlc_media_player_event_manager;
    decltype(&::libvlc_event_attach) libvlc_event_attach;
    decltype(&::libvlc_event_detach) libvlc_event_detach;
    decltype(&::libvlc_video_set_callbacks) libvlc_video_set_callbacks;
    decltype(&::libvlc_video_set_format_callbacks) libvlc_video_set_format_callbacks;
    decltype(&::libvlc_media_player_play) libvlc_media_player_play;
    decltype(&::libvlc_media_player_stop) libvlc_media_player_stop;
    decltype(&::libvlc_media_player_set_pause) libvlc_media_player_set_pause;
    decltype(&::libvlc_media_player_can_pause) libvlc_media_player_can_pause;
    decltype(&::libvlc_media_player_add_slave) libvlc_media_player_add_slave;
    decltype(&::libvlc_audio_set_volume) libvlc_audio_set_volume;
    decltype(&::libvlc_media_player_get_position) libvlc_media_player_get_position;
    decltype(&::libvlc_media_player_set_position) libvlc_media_player_set_position;
    decltype(&::libvlc_media_player_set_time) libvlc_media_player_set_time;
    decltype(&::libvlc_media_player_set_rate) libvlc_media_player_set_rate;
    decltype(&::libvlc_video_set_adjust_int) libvlc_video_set_adjust_int;
    decltype(&::libvlc_video_set_adjust_float) libvlc_video_set_adjust_float;
    decltype(&::libvlc_video_set_aspect_ratio) libvlc_video_set_aspect_ratio;
    decltype(&::libvlc_media_player_is_playing) libvlc_media_player_is_playing;
    decltype(&::libvlc_media_player_get_length) libvlc_media_player_get_length;
    decltype(&::libvlc_media_player_get_time) libvlc_media_player_get_time;

    // False when alsa-lib is not installed.
    bool (*alsa_set_error_handler)(AlsaErrorHandler handler);
    // Whether alsa-lib's "default" playback device opens (and is closed again) now.
    bool (*alsa_default_output_opens)();

    decltype(&::libvlc_media_add_option) libvlc_media_add_option;
    decltype(&::libvlc_media_new_callbacks) libvlc_media_new_callbacks;
};

// The module's exports: its table (never null), and the identity of the build that made it. The
// table has no size or version of its own, so a module is only ever read by the editor of its own
// build: one that names another build, or none (an earlier release's, or another build's renamed
// to this one's name), is refused before its table is read.
using MediaLibraryTableFunction = const MediaLibraryCalls* (*)();
inline constexpr const char* kMediaLibraryTableName = "QuillMediaLibraries";
using MediaLibraryIdentityFunction = const char* (*)();
inline constexpr const char* kMediaLibraryIdentityName = "QuillMediaBuildIdentity";

// Why a module's table was not read: it could not be loaded (missing, or a library it needs is), or
// it is not this build's.
enum class MediaModuleProblem { None, NotLoaded, OtherBuild };

// The table, the module loaded by the first call (any thread; later calls return at once). Null
// when the module cannot be loaded, which is reported once on standard error: no file can then be
// opened and no preview starts.
const MediaLibraryCalls* MediaLibraries();
// The table of the module `module` (a name beside the program, or a path), loaded now; null, reported
// on standard error and in `problem` (when given), when it cannot be loaded or is another build's.
const MediaLibraryCalls* LoadMediaLibraryTable(const std::wstring& module, MediaModuleProblem* problem = nullptr);

// What the user is told about the module `module` with `problem`: the program's own part is missing
// or another build's, named, and what to do; never a word against the file that was opened. Empty
// for None.
std::wstring MediaModuleNotice(MediaModuleProblem problem, const std::wstring& module);
// The notice for this program's module (MediaLibraries()); empty while its libraries are loaded.
std::wstring MediaLibrariesNotice();
// Tests: from here on MediaLibraries() acts as if this program's module had `problem` (null, with
// its notice); None for the module as it loaded.
void SetMediaModuleProblemForTesting(MediaModuleProblem problem);
