// The first-start steps of the mobile apps: the app lock and push notifications. The desktop
// has neither biometrics nor push, and never shows this.
import { useEffect, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { sessionQueryOptions } from "@/features/session";
import { biometricAvailable, storeGet, storeSet } from "@/lib/native/ota";
import { invoke } from "@/lib/native/native-plugin";
import { isNativeMobile } from "@/lib/native/platform";
import { Button } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { useFirstUseTurn } from "@/lib/first-use";
import { m } from "@/paraglide/messages.js";

type Step = "lock" | "push";

/** The steps still worth offering; none at all outside the mobile apps. */
export async function onboardingSteps(nativeMobile = isNativeMobile()): Promise<Step[]> {
  if (!nativeMobile) return [];
  if ((await storeGet<boolean>("settings.json", "onboardingDone")) === true) return [];
  const steps: Step[] = [];
  if ((await biometricAvailable()) && (await storeGet<boolean>("settings.json", "biometricLock")) !== true)
    steps.push("lock");
  try {
    const push = await invoke<{ state?: string }>("plugin:quorvel|push_state");
    if (push?.state === "prompt") steps.push("push");
  } catch {
    // No push on this device: nothing to offer.
  }
  return steps;
}

export function NativeOnboarding() {
  const { data: session } = useQuery(sessionQueryOptions);
  const hasUsername = !!session?.me?.user.username;
  const [steps, setSteps] = useState<Step[]>([]);

  useEffect(() => {
    if (!hasUsername || !isNativeMobile()) return;
    let cancelled = false;
    void onboardingSteps().then((s) => !cancelled && setSteps(s));
    return () => {
      cancelled = true;
    };
  }, [hasUsername]);

  const step = steps[0];
  const turn = useFirstUseTurn("native", !!step);
  if (!step || !turn) return null;
  const advance = () => {
    if (steps.length === 1) void storeSet("settings.json", "onboardingDone", true);
    setSteps(steps.slice(1));
  };
  const accept = async () => {
    if (step === "lock") await storeSet("settings.json", "biometricLock", true);
    else await invoke("plugin:quorvel|push_register").catch((error) => console.warn("push registration failed", error));
    advance();
  };
  return (
    <Modal
      open
      title={step === "lock" ? m.onboarding_lock_title() : m.onboarding_push_title()}
      description={step === "lock" ? m.onboarding_lock_text() : m.onboarding_push_text()}
      onClose={advance}
    >
      <div className="flex flex-wrap justify-end gap-2">
        <Button variant="ghost" onClick={advance}>
          {m.onboarding_skip()}
        </Button>
        <Button onClick={() => void accept()}>
          {step === "lock" ? m.onboarding_lock_on() : m.onboarding_push_on()}
        </Button>
      </div>
    </Modal>
  );
}
