// Native side effects of the root layout: the readiness report, external links, deep links
// and session expiry. It renders nothing.
import { useEffect } from "react";
import { useNavigate, useRouter } from "@tanstack/react-router";
import { reportBundleReady } from "@/lib/native/native-plugin";
import { hasNativeBridge, installExternalLinkHandler } from "@/lib/native/platform";
import { SESSION_EXPIRED_EVENT } from "@/lib/api/client";
import { setToken } from "@/lib/api/token";
import { startDeepLinks } from "@/features/auth";
import { exchangeCode, handleAuthLink } from "@/features/auth";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";

export function NativeEffects() {
  const router = useRouter();
  const navigate = useNavigate();

  useEffect(() => {
    reportBundleReady();
  }, []);

  useEffect(() => installExternalLinkHandler(), []);

  useEffect(() => {
    const reload = () => {
      void router.options.context.queryClient.invalidateQueries({ queryKey: ["me"] }).then(() => router.invalidate());
    };
    window.addEventListener(SESSION_EXPIRED_EVENT, reload);
    return () => window.removeEventListener(SESSION_EXPIRED_EVENT, reload);
  }, [router]);

  useEffect(() => {
    if (!hasNativeBridge()) return;
    return startDeepLinks(async (url) => {
      const outcome = await handleAuthLink(url, exchangeCode);
      if (outcome.kind === "ignored") return;
      if (outcome.kind === "signed-in") {
        setToken(outcome.token);
        await router.options.context.queryClient.invalidateQueries({ queryKey: ["me"] });
        await router.invalidate();
        await navigate({ to: outcome.redirect });
        return;
      }
      if (outcome.error === "BANNED_USER") await navigate({ to: "/sign-in", search: { error: "BANNED_USER" } });
      else toast(m.auth_native_failed(), "error");
    });
  }, [router, navigate]);

  return null;
}
