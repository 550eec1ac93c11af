#include "frontend/command_offer.h"

#include "engine/engine.h"

CommandOffer OfferedCommands(pi* p) {
  CommandOffer offer;
  if (p == nullptr) return offer;
  offer.Extended = p->FsKind == kKindExtended;
  offer.Check = (p->OpsAllowed & kOpCheck) != 0;
  offer.Info = (p->OpsAllowed & kOpInfo) != 0;
  offer.Convert = (p->OpsAllowed & kOpConvert) != 0;
  ResizeLimits resize{};
  offer.Resize = (p->OpsAllowed & kOpResize) != 0 && enGetResizeLimits(p, &resize) == 0 &&
                 resize.MinSects != resize.MaxSects;
  MoveLimits move{};
  offer.Move = (p->OpsAllowed & kOpMove) != 0 && enGetMoveLimits(p, &move) == 0 &&
               (move.FreeBefore != 0 || move.FreeAfter != 0);
  return offer;
}
