import { EmptyState, PageTitle } from "@/components/ui";
import { m } from "@/paraglide/messages.js";

/** A screen whose feature is not built yet: its title and an honest empty state. */
export function PlaceholderScreen({ title }: { title: string }) {
  return (
    <div>
      <PageTitle>{title}</PageTitle>
      <EmptyState title={m.empty_coming_title()} text={m.empty_coming()} />
    </div>
  );
}
