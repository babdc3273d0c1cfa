// Checks the routes share before a screen loads, and the screen of routes not built yet.
import { redirect } from "@tanstack/react-router";
import { toast } from "@/components/ui/toast";
import type { RootContext } from "@/features/session";
import { PlaceholderScreen } from "@/features/placeholder/placeholder-screen";
import { featureEnabled, type Feature } from "@/lib/meta";
import { isStaff } from "@/lib/roles";
import { m } from "@/paraglide/messages.js";

/** In the browser a missing edition feature sends the user home with a notice; native has all. */
export function requireFeature(feature: Feature, context: RootContext): void {
  if (featureEnabled(context.meta, feature)) return;
  toast(m.not_available_global());
  throw redirect({ to: context.me ? "/dashboard" : "/" });
}

/** Staff screens send everyone else to the dashboard. */
export function requireStaff(context: RootContext): void {
  if (!isStaff(context.me?.user.role)) throw redirect({ to: "/dashboard" });
}

/** Screens that later releases build show their title and an empty state. */
export const placeholder = (title: () => string) => () => <PlaceholderScreen title={title()} />;
