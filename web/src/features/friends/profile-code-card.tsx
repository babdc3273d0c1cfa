// The user's own profile code, to hand out at an event or print on a card.
import { useQuery } from "@tanstack/react-query";
import { Button, Card, Spinner } from "@/components/ui";
import { copyText } from "@/lib/copy-text";
import { m } from "@/paraglide/messages.js";
import { profileCodeQueryOptions } from "./api";

export function ProfileCodeCard() {
  const query = useQuery(profileCodeQueryOptions);
  const copy = (text: string) =>
    copyText(text, { done: m.friends_code_copied(), failed: m.friends_code_copy_failed() });
  return (
    <Card>
      <h2 className="text-lg font-semibold">{m.friends_code_title()}</h2>
      <p className="mt-1 text-sm text-zinc-600 dark:text-zinc-400">{m.friends_code_text()}</p>
      {query.isPending ? (
        <div className="pt-3">
          <Spinner label={m.loading()} />
        </div>
      ) : query.isError ? (
        <p className="pt-3 text-sm text-red-600 dark:text-red-400">{m.friends_error_load()}</p>
      ) : (
        <div className="mt-3 flex flex-col gap-3">
          <p
            className="rounded-xl bg-zinc-100 px-4 py-3 text-center font-mono text-2xl font-bold tracking-[0.3em] uppercase dark:bg-zinc-800"
            data-testid="profile-code"
          >
            {query.data.code}
          </p>
          <Button variant="secondary" onClick={() => void copy(query.data.url)}>
            {m.friends_code_copy_link()}
          </Button>
        </div>
      )}
    </Card>
  );
}
