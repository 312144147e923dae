#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/audio_mixer_group.h"
#include "audio/audio_source.h"
#include "engine/component.h"
#include "engine/object.h"
#include "presentation/audio_clip_common.h"

namespace zoo::presentation {

enum class SFX_TYPE { _2D = 0, _3D = 1, NUM_TOTAL = 2 };

/// The persistent sound-effect player: a growing pool of sources on its own object, playing a
/// given clip or every common clip whose key matches. The first manager created keeps the
/// instance and lives across scene loads; later copies remove their own object. Authored fields
/// are set before the component wakes (inactive object, template or scene builder).
class AudioSfxManager : public engine::Component {
  public:
    static inline engine::Ref<AudioSfxManager> m_instance;

    std::shared_ptr<audio::AudioMixerGroup> output_group;
    int audio_source_init_amount = 10;
    std::vector<AudioClipCommon> audioclip_common_list;
    std::vector<engine::Ref<audio::AudioSource>> audio_sources;
    SFX_TYPE sfx_type_current = SFX_TYPE::_2D;

    /// A new pooled source on this object (no play at creation, no loop, `output_group`).
    audio::AudioSource* CreateNewAudioSource();
    void OnPlayNewAudioClip(const std::shared_ptr<audio::AudioClip>& clip);
    /// Plays every common clip whose key equals this one exactly; none: silence, no log.
    void OnPlayNewAudioClip(const std::string& audio_clip_key);
    /// Plays on the first idle source of the pool, growing the pool when all are busy.
    void SearchAndPlayAudioClip(const std::shared_ptr<audio::AudioClip>& clip);
    void PlayAudio(audio::AudioSource& source, const std::shared_ptr<audio::AudioClip>& clip);

    void Awake() override;
};

}  // namespace zoo::presentation
