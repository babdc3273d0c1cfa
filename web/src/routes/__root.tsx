import {
  ClientOnly,
  createRootRouteWithContext,
  Outlet,
  redirect,
  useRouter,
  useRouterState,
} from "@tanstack/react-router";
import type { QueryClient } from "@tanstack/react-query";
import { lazy, Suspense, useEffect } from "react";
import { loadRootContext, type RootContext } from "@/features/session";
import { isPublicPath } from "@/lib/paths";
import { isApp } from "@/lib/native/platform";
import { ToastArea } from "@/components/ui/toast";
import { ConsentBanner } from "@/features/onboarding/consent-banner";
import { NativeEffects } from "@/features/shell/native-effects";
import { ReferralRecorder } from "@/features/onboarding/referral-recorder";
import { UsernameOnboarding } from "@/features/onboarding/username-onboarding";
import { DateOfBirthPrompt } from "@/features/onboarding/date-of-birth-prompt";
import { EditionNotice } from "@/features/onboarding/edition-notice";
import { AppLock } from "@/features/shell/app-lock";
import { UpdatePrompt } from "@/features/shell/update-prompt";
import { RealtimeConnectionPart } from "@/features/realtime/realtime-connection";
import { chatRealtimePart, setConversationOpener } from "@/features/messages/realtime-part";
import { registerRealtimePart } from "@/lib/realtime-parts";
import { Celebrations } from "@/features/celebrations/celebrations";
import { NativeOnboarding } from "@/features/onboarding/native-onboarding";
import { RestrictionNotice } from "@/features/auth/restriction-notice";
import { AppShell, PublicShell } from "@/features/shell/shells";
import { NotFound } from "@/features/shell/not-found";
import { AppDocument, documentHead } from "@/features/shell/document";

export type RouterContext = { queryClient: QueryClient };

// Only the app has an offline banner; the web edition never loads it.
const ChatDock = lazy(() =>
  import("@/features/messages/dock/chat-dock").then((module) => ({ default: module.ChatDock })),
);
const OfflineBanner = lazy(() =>
  import("@/features/offline/offline-banner").then((module) => ({ default: module.OfflineBanner })),
);

// Chat keeps its conversations and outbox in step over the realtime channel.
registerRealtimePart(chatRealtimePart);

export const Route = createRootRouteWithContext<RouterContext>()({
  beforeLoad: async ({ context, location }): Promise<RootContext> => {
    const root = await loadRootContext(context.queryClient);
    if (!root.me && !root.restriction && !isPublicPath(location.pathname)) {
      throw redirect({ to: "/sign-in", search: { redirect: location.href } });
    }
    return root;
  },
  head: documentHead,
  shellComponent: AppDocument,
  component: ClientRootLayout,
  notFoundComponent: NotFound,
});

export function useRoot(): RootContext {
  return Route.useRouteContext();
}

// The layout depends on the stored session, theme and language, which the prerendered page
// cannot know, so it renders only on the client: its prerendered placeholder is empty.
function ClientRootLayout() {
  return (
    <ClientOnly>
      <RootLayout />
    </ClientOnly>
  );
}

function RootLayout() {
  const { me, restriction } = useRoot();
  const router = useRouter();
  useEffect(
    () =>
      setConversationOpener(
        (conversationId) => void router.navigate({ to: "/messages/$conversationId", params: { conversationId } }),
      ),
    [router],
  );
  const pathname = useRouterState({ select: (s) => s.location.pathname });

  useEffect(() => {
    document.documentElement.dataset.hydrated = "true";
  }, []);

  if (restriction) return <RestrictionNotice restriction={restriction} />;

  const bare = pathname.startsWith("/s/");
  const page = bare ? (
    <Outlet />
  ) : me ? (
    <AppShell
      banner={
        isApp() ? (
          <Suspense fallback={null}>
            <OfflineBanner />
          </Suspense>
        ) : null
      }
    >
      <Outlet />
    </AppShell>
  ) : (
    <PublicShell>
      <Outlet />
    </PublicShell>
  );
  return (
    <>
      {page}
      {me && !bare ? (
        <Suspense fallback={null}>
          <ChatDock />
        </Suspense>
      ) : null}
      <ToastArea />
      <ConsentBanner />
      <UpdatePrompt />
      <NativeEffects />
      <RealtimeConnectionPart />
      <ReferralRecorder />
      <Celebrations />
      <UsernameOnboarding />
      <DateOfBirthPrompt />
      <EditionNotice />
      <NativeOnboarding />
      <AppLock />
    </>
  );
}

/** Reloads the session and the route data, e.g. after sign-in, sign-out or session expiry. */
export function useReloadSession(): () => Promise<void> {
  const router = useRouter();
  return async () => {
    await router.options.context.queryClient.invalidateQueries({ queryKey: ["me"] });
    await router.invalidate();
  };
}
