// Animation built-ins: references to the fields of one entry of an object's
// animation record (slot 7), which the motion pass steps every frame. Each
// takes the object and the animation number, counted from 1; an absent
// record or a number outside the record's entries gives the null reference
// of the field's type.
#include "engine/object_geometry.h"
#include "include/object_records.h"
#include "script/builtins_object.h"
#include "script/builtins_object_support.h"
#include "script/reference_types.h"
#include "script/value_stack.h"

namespace {

// Entry fields: the position and velocity are 8.8 words whose high bytes
// (the whole cel) scripts also reach on their own.
enum AnimationField : std::size_t {
  FIRST_CEL = 0,
  LAST_CEL = 1,
  POSITION = 2,
  CURRENT_CEL = 3,
  PHASE = 4,
  PHASE_CEL = 5,
  VELOCITY = 6,
  VELOCITY_CELS = 7,
  INITIAL_VELOCITY = 8,
  INITIAL_VELOCITY_CELS = 9,
  MODE = 10,
  INITIAL_MODE = 11,
  SETTING = 12,
  INITIAL_SETTING = 13,
};

void AnimationReference(AnimationField field, std::uint16_t type) {
  PushListEntryReference(SLOT_ANIMATION, ANIMATION_ENTRY_SIZE, field, type);
}


}  // namespace

void HandleAnimationMode() { AnimationReference(MODE, REF_WRITABLE_CHAR); }
void HandleInitialAnimationMode() { AnimationReference(INITIAL_MODE, REF_READ_ONLY_CHAR); }
void HandleAnimationPosition() { AnimationReference(POSITION, REF_WRITABLE_USHORT); }
void HandleFirstCel() { AnimationReference(FIRST_CEL, REF_READ_ONLY_UCHAR); }
void HandleLastCel() { AnimationReference(LAST_CEL, REF_READ_ONLY_UCHAR); }
void HandleAnimationPhase() { AnimationReference(PHASE, REF_READ_ONLY_USHORT); }
void HandleAnimationVelocity() { AnimationReference(VELOCITY, REF_WRITABLE_SHORT); }
void HandleInitialAnimationVelocity() { AnimationReference(INITIAL_VELOCITY, REF_READ_ONLY_SHORT); }
void HandleAnimationSetting() { AnimationReference(SETTING, REF_WRITABLE_UCHAR); }
void HandleInitialAnimationSetting() { AnimationReference(INITIAL_SETTING, REF_READ_ONLY_UCHAR); }
void HandleCurrentCel() { AnimationReference(CURRENT_CEL, REF_WRITABLE_UCHAR); }
void HandleVelocityCels() { AnimationReference(VELOCITY_CELS, REF_WRITABLE_CHAR); }
void HandleInitialVelocityCels() { AnimationReference(INITIAL_VELOCITY_CELS, REF_READ_ONLY_CHAR); }
void HandlePhaseCel() { AnimationReference(PHASE_CEL, REF_READ_ONLY_UCHAR); }
