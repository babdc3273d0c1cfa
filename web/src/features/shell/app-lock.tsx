// The app lock. It is on only when a session exists and `biometricLock` is stored, which the
// desktop cannot do (biometrics are never available there), so it normally renders nothing.
import { useEffect, useState } from "react";
import { storeGet, biometricAvailable } from "@/lib/native/ota";
import { invoke } from "@/lib/native/native-plugin";
import { getToken } from "@/lib/api/token";
import { hasNativeBridge } from "@/lib/native/platform";
import { Button } from "@/components/ui";
import { signOut } from "@/features/auth";
import { m } from "@/paraglide/messages.js";

const RELOCK_AFTER_MS = 60_000;

export function AppLock() {
  const [enabled, setEnabled] = useState(false);
  const [locked, setLocked] = useState(false);

  useEffect(() => {
    if (!hasNativeBridge()) return;
    let cancelled = false;
    void (async () => {
      const lock =
        getToken() !== null &&
        (await storeGet<boolean>("settings.json", "biometricLock")) === true &&
        (await biometricAvailable());
      if (!cancelled && lock) {
        setEnabled(true);
        setLocked(true);
      }
    })();
    return () => {
      cancelled = true;
    };
  }, []);

  useEffect(() => {
    if (!enabled) return;
    let hiddenAt = 0;
    const onVisibility = () => {
      if (document.visibilityState === "hidden") hiddenAt = Date.now();
      else if (hiddenAt && Date.now() - hiddenAt >= RELOCK_AFTER_MS) setLocked(true);
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => document.removeEventListener("visibilitychange", onVisibility);
  }, [enabled]);

  if (!locked) return null;
  const unlock = async () => {
    try {
      await invoke("plugin:biometric|authenticate", {
        reason: m.lock_reason(),
        allowDeviceCredential: true,
        title: "Quorvel",
        cancelTitle: m.cancel(),
      });
      setLocked(false);
    } catch {
      // Stay locked; the user may try again or sign out.
    }
  };
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-labelledby="lock-title"
      className="fixed inset-0 z-[100] flex flex-col items-center justify-center gap-4 bg-white dark:bg-zinc-950"
    >
      <img src="/brand/quorvel-symbol-color-light.svg" alt="" width={64} height={64} />
      <h1 id="lock-title" className="text-xl font-bold">
        {m.lock_title()}
      </h1>
      <Button onClick={unlock}>{m.lock_unlock()}</Button>
      <Button variant="ghost" onClick={() => void signOut().then(() => location.assign("/"))}>
        {m.nav_sign_out()}
      </Button>
    </div>
  );
}
