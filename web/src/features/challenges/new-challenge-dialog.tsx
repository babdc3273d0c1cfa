// Starting a challenge: a title, the cards to collect (a set or one of the user's wishlists),
// an optional length in days, and the friends to invite.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useNavigate } from "@tanstack/react-router";
import { CHALLENGE_LIMITS, challengeInput } from "@quorvel/domain";
import { Button, ErrorText, Field, Spinner } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { friendsQueryOptions } from "@/features/friends/api";
import { ApiError } from "@/lib/api/client";
import { m } from "@/paraglide/messages.js";
import { challengeSourcesQueryOptions, useCreateChallengeMutation } from "./api";

const selectClass =
  "w-full rounded-lg border border-zinc-300 bg-white px-3 py-2 text-sm dark:border-zinc-700 dark:bg-zinc-900";

export function NewChallengeDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const navigate = useNavigate();
  const sources = useQuery({ ...challengeSourcesQueryOptions, enabled: open });
  const friends = useQuery({ ...friendsQueryOptions, enabled: open });
  const [title, setTitle] = useState("");
  const [source, setSource] = useState("");
  const [days, setDays] = useState("");
  const [invite, setInvite] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const create = useCreateChallengeMutation({
    onSuccess: (challenge) => {
      onClose();
      void navigate({ to: "/challenges/$challengeId", params: { challengeId: challenge.id } });
    },
    onError: (e) =>
      setError(
        e instanceof ApiError && e.code.startsWith("too_many_")
          ? m.challenges_error_limit()
          : e instanceof ApiError && e.code === "not_friends"
            ? m.challenges_error_not_friends()
            : m.challenges_error_generic(),
      ),
  });
  const [type, id] = source.split(":", 2);
  const parsed = challengeInput.safeParse({
    title,
    source: { type, id },
    days: days ? Number(days) : undefined,
    invite,
  });
  return (
    <Modal open={open} title={m.challenges_new()} description={m.challenges_new_text()} onClose={onClose}>
      <form
        className="flex flex-col gap-4"
        onSubmit={(e) => {
          e.preventDefault();
          setError(null);
          if (parsed.success) create.mutate(parsed.data);
        }}
      >
        <Field
          name="challenge-title"
          label={m.challenges_field_title()}
          value={title}
          maxLength={CHALLENGE_LIMITS.titleMax}
          onChange={(e) => setTitle(e.target.value)}
          required
        />
        <div className="flex flex-col gap-1 text-sm font-medium">
          <label htmlFor="challenge-source">{m.challenges_field_source()}</label>
          {sources.isPending ? (
            <Spinner label={m.loading()} />
          ) : (
            <select
              id="challenge-source"
              value={source}
              onChange={(e) => setSource(e.target.value)}
              className={selectClass}
              required
            >
              <option value="">{m.challenges_pick_source()}</option>
              {sources.data?.wishlists.length ? (
                <optgroup label={m.challenges_source_wishlists()}>
                  {sources.data.wishlists.map((w) => (
                    <option key={w.id} value={`wishlist:${w.id}`}>
                      {m.challenges_source_option({ name: w.name, count: w.itemCount })}
                    </option>
                  ))}
                </optgroup>
              ) : null}
              <optgroup label={m.challenges_source_sets()}>
                {sources.data?.sets.map((s) => (
                  <option key={s.id} value={`set:${s.id}`}>
                    {m.challenges_source_option({ name: s.name, count: s.cardCount })}
                  </option>
                ))}
              </optgroup>
            </select>
          )}
        </div>
        <Field
          name="challenge-days"
          label={m.challenges_field_days()}
          hint={m.challenges_field_days_hint({ max: CHALLENGE_LIMITS.maxDays })}
          type="number"
          min={1}
          max={CHALLENGE_LIMITS.maxDays}
          value={days}
          onChange={(e) => setDays(e.target.value)}
        />
        <fieldset className="flex flex-col gap-1.5">
          <legend className="text-sm font-medium">{m.challenges_field_invite()}</legend>
          {friends.data?.length ? (
            <ul className="flex max-h-48 flex-col gap-1 overflow-y-auto">
              {friends.data.map((f) => (
                <li key={f.username}>
                  <label className="flex items-center gap-2 text-sm">
                    <input
                      type="checkbox"
                      checked={invite.includes(f.username)}
                      disabled={
                        !invite.includes(f.username) && invite.length >= CHALLENGE_LIMITS.membersPerChallenge - 1
                      }
                      onChange={(e) =>
                        setInvite((list) =>
                          e.target.checked ? [...list, f.username] : list.filter((u) => u !== f.username),
                        )
                      }
                    />
                    {f.displayName} <span className="text-zinc-500">@{f.username}</span>
                  </label>
                </li>
              ))}
            </ul>
          ) : (
            <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.challenges_no_friends()}</p>
          )}
        </fieldset>
        {error ? <ErrorText>{error}</ErrorText> : null}
        <div className="flex justify-end gap-2">
          <Button type="button" variant="ghost" onClick={onClose}>
            {m.cancel()}
          </Button>
          <Button type="submit" busy={create.isPending} disabled={!parsed.success}>
            {m.challenges_start()}
          </Button>
        </div>
      </form>
    </Modal>
  );
}
